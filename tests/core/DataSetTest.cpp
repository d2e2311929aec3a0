/*
 * Checks a keyed store of typed values: a lookup succeeds only when both the whole key and the
 * type match, and otherwise leaves the caller's variable untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvane/DataSet.h"

using ovn::DataSet;

TEST(DataSetTest, GetCopiesTheValueOfItsKeyAndLeavesOthersAlone) {
  DataSet set;
  set.set<std::string>("file::filename", "roads.gr");
  set.set<int>("count", 3);
  std::string path = "unchanged";
  EXPECT_FALSE(set.get("file::coordinates", path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_TRUE(set.get("file::filename", path));
  EXPECT_EQ(path, "roads.gr");
  // A key that only shares a prefix is another key.
  EXPECT_FALSE(set.get("file::file", path));

  // Two entries with the file name still in front show that the second set neither appended a
  // duplicate nor changed the order.
  set.set<std::string>("file::filename", "other.gr"); // replaces in place
  ASSERT_EQ(set.entries().size(), 2u);
  EXPECT_EQ(set.entries().front().first, "file::filename");
  EXPECT_TRUE(set.get("file::filename", path));
  EXPECT_EQ(path, "other.gr");
}

TEST(DataSetTest, AValueOfAnotherTypeCountsAsAbsent) {
  DataSet set;
  set.set<int>("file::filename", 42);
  std::string path = "unchanged";
  EXPECT_FALSE(set.get("file::filename", path));
  EXPECT_EQ(path, "unchanged");
  int n = 0;
  EXPECT_TRUE(set.get("file::filename", n));
  EXPECT_EQ(n, 42);
}

TEST(DataSetTest, CopiesAreDeepAndRemoveDeletes) {
  DataSet set;
  set.set<std::string>("a", "x");
  DataSet copy(set);
  // Changed after the copy was made, so a copy sharing its values would now read "y". The
  // assignment below must then replace the "x" the copy already holds.
  set.set<std::string>("a", "y");
  std::string v;
  ASSERT_TRUE(copy.get("a", v));
  EXPECT_EQ(v, "x");
  copy = set;
  ASSERT_TRUE(copy.get("a", v));
  EXPECT_EQ(v, "y");
  copy.remove("a");
  EXPECT_FALSE(copy.exist("a"));
  EXPECT_TRUE(copy.empty());
  EXPECT_TRUE(set.exist("a"));
}

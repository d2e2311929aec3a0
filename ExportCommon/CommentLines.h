#ifndef EXPORTCOMMON_COMMENTLINES_H
#define EXPORTCOMMON_COMMENTLINES_H

// The comment lines an export carries over from its source (its provenance),
// written before the export's own header line.

#include <string>
#include <vector>

namespace exportcommon {

/// The parameter both exports take them from: std::vector<std::string>.
constexpr const char COMMENTS_PARAMETER[] = "export::comments";

/// Each line on a line of its own, without a line end it brought; one that
/// is no comment line ("c" alone, or "c" and a blank or tab first) is made one.
/// The export's own header (own, with its line feed) is left out: it follows
/// anyway, and an export of an export then writes the same bytes.
inline std::string commentText(const std::vector<std::string>& lines, const std::string& own) {
  const std::string ownLine = own.substr(0, own.find('\n'));
  std::string text;
  for (const std::string& line : lines) {
    std::string one = line.substr(0, line.find('\n'));
    if (!one.empty() && one.back() == '\r')
      one.pop_back();
    if (one == ownLine)
      continue;
    if (one != "c" && one.compare(0, 2, "c ") != 0 && one.compare(0, 2, "c\t") != 0)
      one.insert(0, "c ");
    text += one;
    text += '\n';
  }
  return text;
}

} // namespace exportcommon

#endif

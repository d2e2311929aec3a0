// The DIMACS shortest-path import plug-in: line reader, import driver,
// declaration and registration.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include "ImportDIMACS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include <orvane/Streams.h>

#include "DimacsNumbers.h"

namespace {

const char PARAM_HELP[] =
    "<!DOCTYPE html><html><head><style type=\"text/css\">"
    ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "
    "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }"
    "    .paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: 5px; }"
    "    .help { font-style: italic; font-size: 90%; }"
    "</style></head><body>"
    "<table border=\"0\" class=\"paramtable\"><tr><td><b>type</b><td>pathname</td></tr></table>"
    "<p class=\"help\">This parameter indicates the pathname of the file(.gr/.co) to import.</p>"
    "</body></html>";
static_assert(sizeof(PARAM_HELP) - 1 == 558, "the parameter help text is 558 characters");

// Every field a record uses comes among its first four tokens; the rest of a line is ignored.
constexpr unsigned int MAX_TOKENS = 4;

struct Tokens {
  std::string_view token[MAX_TOKENS];
  unsigned int count = 0; // tokens found, at most MAX_TOKENS
};

// The maximal runs of non-delimiter characters of str, in order, up to
// MAX_TOKENS of them. An empty str leaves tokens unchanged.
void tokenize(std::string_view str, Tokens& tokens, char delimiter) {
  if (str.empty())
    return;
  tokens.count = 0;
  const char* p = str.data();
  const char* const end = p + str.size();
  while (tokens.count < MAX_TOKENS) {
    while (p != end && *p == delimiter)
      ++p;
    if (p == end)
      break;
    const char* const first = p;
    while (p != end && *p != delimiter)
      ++p;
    tokens.token[tokens.count++] = std::string_view(first, static_cast<std::size_t>(p - first));
  }
}

// How many of the eight characters of word (first character in the low byte)
// are decimal digits before the first other one.
inline unsigned int leadingDigits(std::uint64_t word) {
  // Digits become 0..9; a byte is flagged when it is 10 or more. A carry out of
  // a byte only ever lands after a flagged one.
  const std::uint64_t x = word ^ 0x3030303030303030ULL;
  const std::uint64_t flags = (x | (x + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
  return flags == 0 ? 8u : static_cast<unsigned int>(__builtin_ctzll(flags)) / 8u;
}

// The value of the first count (1..8) characters of word, all digits.
inline std::uint32_t digitValue(std::uint64_t word, unsigned int count) {
  // Shifted so that the digits end the word, behind leading zeros; then pairs,
  // quadruples and the eight digits are combined by multiplication.
  std::uint64_t x = (word ^ 0x3030303030303030ULL) << (8u * (8u - count));
  x = x * 10 + (x >> 8);
  x = (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<std::uint32_t>(x);
}

// One field of the common record shapes: one to nine digits (after a '-' when
// signed), then a single blank or, for the last field, the end of the line:
// the end of the range, or a line feed before it when toLineFeed.
// Such a token reads the same through atoi and atof as here; anything else is
// left to the general road.
inline bool plainField(const char*& p, const char* end, bool last, bool isSigned, bool toLineFeed,
                       int& value) {
  const bool negative = isSigned && p != end && *p == '-';
  p += negative;
  const char* const first = p;
  int v = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (end - p >= 16) {
    // Eight characters at once; the ninth digit, if any, one by one.
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const unsigned int digits = leadingDigits(word);
    if (digits != 0) {
      v = static_cast<int>(digitValue(word, digits));
      p += digits;
      if (digits == 8 && static_cast<unsigned char>(*p - '0') < 10) {
        v = v * 10 + (*p - '0');
        ++p;
      }
    }
  } else
#endif
  {
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - first < 9) {
      v = v * 10 + (*p - '0');
      ++p;
    }
  }
  // "-0" reads as minus zero through atof.
  if (p == first || (negative && v == 0))
    return false;
  if (last) {
    if (toLineFeed ? (p == end || *p != '\n') : p != end)
      return false;
  } else {
    if (p == end || *p != ' ')
      return false;
    ++p;
  }
  value = negative ? -v : v;
  return true;
}

// Closes a file descriptor on every way out.
class FileDescriptor {
public:
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  ~FileDescriptor() {
    if (fd >= 0)
      ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd; }

private:
  int fd;
};

const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  return "not a regular file";
}

std::uint64_t regularFileSize(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Read size of the line loop; lines may be longer, they are joined across blocks.
// A block that stays in the cache keeps the kernel's copy cheap: from 128 KiB
// up, the reads of a large file cost several times more system time.
constexpr std::size_t BLOCK_SIZE = std::size_t(1) << 16;
// Lines between two progress reports.
constexpr unsigned int PROGRESS_MASK = (1u << 18) - 1;
// The shortest arc line, "a 1 2\n".
constexpr std::uint64_t MIN_ARC_LINE_BYTES = 6;

} // namespace

ImportDIMACS::ImportDIMACS(const ovn::PluginContext* context)
    : ovn::ImportModule(context), weights(nullptr), labels(nullptr), layout(nullptr),
      edgeReserveLimit(UINT_MAX) {
  addInParameter<std::string>("file::filename", PARAM_HELP, "", true);
  addInParameter<std::string>("file::coordinates", PARAM_HELP, "", true);
}

ImportDIMACS::~ImportDIMACS() {}

// The line is taken by value: that is the framework's signature of treatLine.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool ImportDIMACS::treatLine(std::string str, bool coord) {
  return handleLine(str, coord);
}

void ImportDIMACS::warnUnknown(std::string_view token, std::string_view line) const {
  std::cout << "[Warning] unknown field " << token << "in line :" << std::endl << line << std::endl;
}

bool ImportDIMACS::resolve(std::string_view idToken, ovn::node& n) const {
  // Ids are 1-based; 0, negative ids and ids past N all land outside nodes.
  const unsigned int index = static_cast<unsigned int>(dimacs::readInt(idToken)) - 1u;
  if (index >= nodes.size())
    return false;
  n = nodes[index];
  return true;
}

bool ImportDIMACS::handleProblemLine(std::string_view kind, std::string_view nodeCount,
                                     std::string_view arcCount) {
  if (kind != "sp")
    return false;
  const int n = dimacs::readInt(nodeCount);
  const int m = dimacs::readInt(arcCount);
  if (n < 0 || m < 0)
    return false;
  // Sizing nodes first: when it fails the graph has not been touched.
  nodes.resize(static_cast<unsigned int>(n));
  graph->createNodes(static_cast<unsigned int>(n), nodes);
  // A header may claim more arcs than its file can hold; reserve only what can come.
  graph->reserveEdgeSlots(std::min(static_cast<unsigned int>(m), edgeReserveLimit));
  return true;
}

bool ImportDIMACS::fastRecord(std::string_view line) {
  return fastRecord(line.data(), line.data() + line.size(), false) != nullptr;
}

const char* ImportDIMACS::fastLine(const char* p, const char* end) {
  return fastRecord(p, end, true);
}

const char* ImportDIMACS::fastRecord(const char* p, const char* const end, bool toLineFeed) {
  // Seven characters ("a 1 2 3") at least, which also keeps p[1] in range.
  if (end - p < 7 || p[1] != ' ' || graph->nodeCount() == 0)
    return nullptr;
  int id, a, b;
  if (p[0] == 'a') {
    p += 2;
    if (!plainField(p, end, false, false, toLineFeed, id) ||
        !plainField(p, end, false, false, toLineFeed, a) ||
        !plainField(p, end, true, true, toLineFeed, b))
      return nullptr;
    const unsigned int source = static_cast<unsigned int>(id) - 1u;
    const unsigned int target = static_cast<unsigned int>(a) - 1u;
    if (source >= nodes.size() || target >= nodes.size())
      return nullptr;
    weights->setEdgeValue(graph->createEdge(nodes[source], nodes[target]), b);
    return p + toLineFeed;
  }
  if (p[0] == 'v') {
    p += 2;
    if (!plainField(p, end, false, false, toLineFeed, id) ||
        !plainField(p, end, false, true, toLineFeed, a) ||
        !plainField(p, end, true, true, toLineFeed, b))
      return nullptr;
    const unsigned int index = static_cast<unsigned int>(id) - 1u;
    if (index >= nodes.size())
      return nullptr;
    layout->setNodeValue(nodes[index],
                         ovn::Coord(static_cast<float>(a), static_cast<float>(b), 0.0f));
    return p + toLineFeed;
  }
  return nullptr;
}

bool ImportDIMACS::handleLine(std::string_view line, bool coord) {
  if (fastRecord(line))
    return true;
  Tokens tokens;
  tokenize(line, tokens, ' ');
  if (tokens.count == 0)
    return true;
  const std::string_view kind = tokens.token[0];
  if (kind.size() != 1) {
    warnUnknown(kind, line);
    return true;
  }
  const char c = kind[0];
  if (c == 'c')
    return true;
  if (c == 'p') {
    // The coordinate file's own problem line says nothing the graph file did not.
    if (coord)
      return true;
    if (graph->nodeCount() != 0 || tokens.count < 4)
      return false;
    return handleProblemLine(tokens.token[1], tokens.token[2], tokens.token[3]);
  }
  if (graph->nodeCount() == 0)
    return false;

  switch (c) {
  case 'a':
  case 'e': {
    ovn::node source, target;
    if (tokens.count < 3 || !resolve(tokens.token[1], source) || !resolve(tokens.token[2], target))
      return false;
    const ovn::edge e = graph->createEdge(source, target);
    if (tokens.count >= 4)
      weights->setEdgeValue(e, dimacs::readDouble(tokens.token[3]));
    return true;
  }
  case 'n': {
    ovn::node n;
    if (tokens.count < 3 || !resolve(tokens.token[1], n))
      return false;
    weights->setNodeValue(n, dimacs::readDouble(tokens.token[2]));
    if (tokens.count >= 4)
      labels->setNodeValue(n, std::string(tokens.token[3]));
    return true;
  }
  case 'v': {
    ovn::node n;
    if (tokens.count < 4 || !resolve(tokens.token[1], n))
      return false;
    layout->setNodeValue(n,
                         ovn::Coord(static_cast<float>(dimacs::readDouble(tokens.token[2])),
                                    static_cast<float>(dimacs::readDouble(tokens.token[3])), 0.0f));
    return true;
  }
  default:
    warnUnknown(kind, line);
    return true;
  }
}

bool ImportDIMACS::obtainProperties(std::string& errorText) {
  struct Wanted {
    const char* name;
    const char* typeName;
    bool (*fits)(ovn::PropertyInterface*);
  };
  const Wanted wanted[] = {
      {"viewLabel", "string",
       [](ovn::PropertyInterface* p) { return dynamic_cast<ovn::StringProperty*>(p) != nullptr; }},
      {"weights", "double",
       [](ovn::PropertyInterface* p) { return dynamic_cast<ovn::DoubleProperty*>(p) != nullptr; }},
      {"viewLayout", "layout",
       [](ovn::PropertyInterface* p) { return dynamic_cast<ovn::LayoutProperty*>(p) != nullptr; }},
  };
  // All three are checked before any is created, so a refusal leaves the graph as it was.
  for (const Wanted& w : wanted) {
    if (!graph->hasProperty(w.name))
      continue;
    ovn::PropertyInterface* existing = graph->findProperty(w.name);
    if (existing != nullptr && !w.fits(existing)) {
      errorText = std::string("Property \"") + w.name + "\" exists with value type " +
                  existing->getTypename() + "; the import needs a " + w.typeName +
                  " property of that name.";
      return false;
    }
  }
  labels = graph->getProperty<ovn::StringProperty>("viewLabel");
  weights = graph->getProperty<ovn::DoubleProperty>("weights");
  layout = graph->getProperty<ovn::LayoutProperty>("viewLayout");
  if (labels == nullptr || weights == nullptr || layout == nullptr) {
    errorText =
        "The graph holds an unusable property \"viewLabel\", \"weights\" or \"viewLayout\".";
    return false;
  }
  return true;
}

bool ImportDIMACS::readFile(const std::string& path, bool coord, std::uint64_t& bytesDone,
                            std::uint64_t bytesTotal) {
  // Anything but a regular file is refused before opening: opening a FIFO
  // without a writer would block.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    pluginProgress->reportError("Cannot open file : " + path + ": " + std::strerror(errno) + ".");
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    pluginProgress->reportError("Cannot open file : " + path + ": it is " + fileKind(st.st_mode) +
                                ", not a regular file.");
    return false;
  }
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    pluginProgress->reportError("Cannot open file : " + path + ": " + std::strerror(errno) + ".");
    return false;
  }
  // The path may have been replaced between the two looks.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    pluginProgress->reportError("Cannot open file : " + path + ": it is not a regular file.");
    return false;
  }
  if (!coord) {
    const std::uint64_t arcs = static_cast<std::uint64_t>(st.st_size) / MIN_ARC_LINE_BYTES + 1;
    edgeReserveLimit = static_cast<unsigned int>(std::min<std::uint64_t>(arcs, UINT_MAX));
  }

  // The lines are those of a getline loop that runs until end of file: the
  // pieces between line feeds, the last one included even when empty (a final
  // line feed is followed by one empty line). Carriage returns stay in the line.
  std::unique_ptr<char[]> block(new char[BLOCK_SIZE]);
  std::string carry; // the start of a line cut by the end of a block
  // 64 bits: a file of more than 4294967295 lines still gets the right number.
  std::uint64_t lineNumber = 0;
  const auto rejected = [&]() {
    std::ostringstream errors;
    errors << "An error occurs while parsing file : " << path << std::endl
           << " at line " << lineNumber << std::endl;
    pluginProgress->reportError(errors.str());
    return false;
  };
  for (;;) {
    const ssize_t got = ::read(fd.get(), block.get(), BLOCK_SIZE);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      const int reason = errno;
      std::ostringstream errors;
      errors << "An error occurs while reading file : " << path << std::endl
             << " at line " << lineNumber + 1 << ": " << std::strerror(reason) << std::endl;
      pluginProgress->reportError(errors.str());
      return false;
    }
    if (got == 0)
      break;
    const char* p = block.get();
    const char* const end = p + got;
    for (;;) {
      // The usual lines are read and cut in one pass; the others are cut first.
      if (carry.empty()) {
        if (const char* next = fastLine(p, end)) {
          ++lineNumber;
          if ((lineNumber & PROGRESS_MASK) == 0)
            pluginProgress->progress(bytesDone + static_cast<std::uint64_t>(next - block.get()),
                                     bytesTotal);
          p = next;
          continue;
        }
      }
      const char* const lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (lf == nullptr)
        break;
      ++lineNumber;
      bool accepted;
      if (carry.empty()) {
        accepted = handleLine(std::string_view(p, static_cast<std::size_t>(lf - p)), coord);
      } else {
        carry.append(p, lf);
        accepted = handleLine(carry, coord);
        carry.clear();
      }
      if (!accepted)
        return rejected();
      if ((lineNumber & PROGRESS_MASK) == 0)
        pluginProgress->progress(bytesDone + static_cast<std::uint64_t>(lf + 1 - block.get()),
                                 bytesTotal);
      p = lf + 1;
    }
    carry.append(p, end);
    bytesDone += static_cast<std::uint64_t>(got);
  }
  ++lineNumber;
  if (!handleLine(carry, coord))
    return rejected();
  return true;
}

bool ImportDIMACS::importGraph() {
  if (pluginProgress == nullptr) {
    ovn::error() << "ImportDIMACS::importGraph: no progress object; nothing is imported"
                 << std::endl;
    return false;
  }
  if (dataSet == nullptr) {
    pluginProgress->reportError("No parameter set: nothing is imported.");
    return false;
  }
  std::string files[2];
  dataSet->get<std::string>("file::filename", files[0]);
  dataSet->get<std::string>("file::coordinates", files[1]);
  if (files[0].empty()) {
    pluginProgress->reportError("Filename is empty.");
    return false;
  }
  if (graph == nullptr) {
    pluginProgress->reportError("No graph to import into.");
    return false;
  }
  std::string errorText;
  if (!obtainProperties(errorText)) {
    pluginProgress->reportError(errorText);
    return false;
  }
  const std::uint64_t bytesTotal = regularFileSize(files[0]) + regularFileSize(files[1]);
  std::uint64_t bytesDone = 0;
  for (int i = 0; i < 2; ++i) {
    if (files[i].empty())
      continue;
    if (!readFile(files[i], i == 1, bytesDone, bytesTotal))
      return false;
  }
  pluginProgress->progress(bytesDone, bytesTotal);
  return true;
}

/// Builds ImportDIMACS objects for the registry.
class ImportDIMACSFactory : public ovn::FactoryInterface {
public:
  ImportDIMACSFactory() { ovn::PluginLister::registerPlugin(this); }
  ~ImportDIMACSFactory() {}
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new ImportDIMACS(context);
  }
};

// Registers the plug-in when the library is loaded; it stays registered until the process ends.
static ImportDIMACSFactory ImportDIMACSFactoryInitializer;

/*
 * Ties each compression format to its name, file suffix and leading bytes through one constant
 * table. Lookups by name, by path and by content scan its rows in order, and the lists of names
 * and suffixes are joined from the same rows. Nothing here changes after start-up.
 */
#include "dimacs/Compression.h"

#include <cctype>
#include <cstring>

namespace dimacs {

// NONE must stay first: compressionFormat() falls back to row 0 and compressionSuffixes() starts
// at row 1. The xz magic is split because "\xfd7" would read as one hex escape, and its size is
// explicit because it holds a zero byte.
const CompressionFormat COMPRESSIONS[5] = {
    {Compression::NONE, "none", "", "", 0, false, false},
    {Compression::GZIP, "gzip", "gz", "\x1f\x8b", 2, true, true},
    {Compression::ZSTD, "zstd", "zst", "\x28\xb5\x2f\xfd", 4, true, true},
    {Compression::XZ, "xz", "xz",
     "\xfd"
     "7zXZ\0",
     6, true, true},
    {Compression::BZIP2, "bzip2", "bz2", "BZh", 3, false, true},
};

const CompressionFormat& compressionFormat(Compression compression) {
  for (const CompressionFormat& f : COMPRESSIONS)
    if (f.kind == compression)
      return f;
  return COMPRESSIONS[0];
}

const char* compressionName(Compression compression) {
  return compressionFormat(compression).name;
}

namespace {

std::string lowered(std::string text) {
  // std::tolower is undefined for negative values, which a plain char above 127 may be.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

bool compressionNamed(const std::string& name, Compression& out) {
  const std::string low = lowered(name);
  for (const CompressionFormat& f : COMPRESSIONS) {
    if (low == f.name) {
      out = f.kind;
      return true;
    }
  }
  return false;
}

std::string compressionNames() {
  std::string text;
  const std::size_t n = sizeof COMPRESSIONS / sizeof COMPRESSIONS[0];
  for (std::size_t k = 0; k < n; ++k) {
    // Gives "none, gzip, zstd, xz or bzip2".
    if (k != 0)
      text += k + 1 == n ? " or " : ", ";
    text += COMPRESSIONS[k].name;
  }
  return text;
}

std::string compressionSuffixes(const char* lastSeparator) {
  std::string text;
  const std::size_t n = sizeof COMPRESSIONS / sizeof COMPRESSIONS[0];
  for (std::size_t k = 1; k < n; ++k) {
    if (k != 1)
      text += k + 1 == n ? lastSeparator : ", ";
    text += std::string(".") + COMPRESSIONS[k].suffix;
  }
  return text;
}

Compression compressionForName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "a.gz/graph" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return Compression::NONE;
  const std::string extension = lowered(path.substr(dot + 1));
  for (const CompressionFormat& f : COMPRESSIONS)
    if (f.suffix[0] != '\0' && extension == f.suffix)
      return f.kind;
  return Compression::NONE;
}

Compression detectCompression(const unsigned char* p, std::size_t n) {
  // A skippable frame (magic 0x184D2A50..5F), as parallel compressors begin with.
  if (n >= 4 && (p[0] & 0xf0) == 0x50 && p[1] == 0x2a && p[2] == 0x4d && p[3] == 0x18)
    return Compression::ZSTD;
  for (const CompressionFormat& f : COMPRESSIONS) {
    if (f.magicSize == 0 || n < f.magicSize || std::memcmp(p, f.magic, f.magicSize) != 0)
      continue;
    // The digit from 1 to 9 after "BZh" is required, so text beginning "BZhello" stays plain.
    if (f.kind == Compression::BZIP2 && (n < 4 || p[3] < '1' || p[3] > '9'))
      continue;
    return f.kind;
  }
  return Compression::NONE;
}

} // namespace dimacs

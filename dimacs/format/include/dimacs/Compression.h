#ifndef DIMACS_COMPRESSION_H
#define DIMACS_COMPRESSION_H

// The compressions the reader decompresses and the sink writes, in one table:
// each one's name, file suffix, magic and whether it is read and written on
// several threads. A source tells the compression by the first bytes, a sink
// by the output's suffix, a user names it ("gzip", any case).

#include <cstddef>
#include <string>

namespace dimacs {

enum class Compression { NONE, GZIP, ZSTD, XZ, BZIP2 };

/// One row of the table.
struct CompressionFormat {
  Compression kind;
  const char* name;   ///< as a user knows it: "gzip", ...; "none"
  const char* suffix; ///< of a file written so, without the dot ("gz"); "" for none
  /// The first bytes of such data (zstd also starts with a skippable frame,
  /// bzip2's magic is followed by its level, '1' to '9').
  const char* magic;
  std::size_t magicSize;
  /// Read on several threads: BGZF-style members that record their size,
  /// zstd frames, xz blocks that record their size; bzip2 on one.
  bool readsOnThreads;
  /// Written on several threads, in blocks compressed each on its own.
  bool writesOnThreads;
};

/// Every row, NONE first, in the enum's order.
extern const CompressionFormat COMPRESSIONS[5];

const CompressionFormat& compressionFormat(Compression compression);

/// The name of a compression as a user knows it ("gzip", ...; "none").
const char* compressionName(Compression compression);

/// The compression a name gives (case-insensitive: "none", "gzip", "zstd",
/// "xz", "bzip2"); false for any other, out untouched.
bool compressionNamed(const std::string& name, Compression& out);

/// The names a user may give, for messages: "none, gzip, zstd, xz or bzip2".
std::string compressionNames();

/// The file suffixes, dotted, for messages: ".gz, .zst, .xz" then lastSeparator
/// and ".bz2".
std::string compressionSuffixes(const char* lastSeparator);

/// The compression a path's name asks for (case-insensitive extension); NONE otherwise.
Compression compressionForName(const std::string& path);

/// The compression the first n bytes at p tell; NONE for anything else,
/// and for too few bytes to tell (6 are enough).
Compression detectCompression(const unsigned char* p, std::size_t n);

} // namespace dimacs

#endif

// Arbitrary bytes behind the magic bytes of one compression format, chosen at
// build time: the decompressor must fail cleanly or give bytes the reader
// then reads, never crash or hang.
#include <cstring>
#include <vector>

#include "FuzzReader.h"

#ifndef FUZZ_FORMAT
#error "FUZZ_FORMAT must say which format: 0 gzip, 1 zstd, 2 xz, 3 bzip2"
#endif

namespace {
// The first bytes of each format, in the order of FUZZ_FORMAT.
const std::string MAGIC[] = {"\x1f\x8b", "\x28\xb5\x2f\xfd",
                             std::string("\xfd"
                                         "7zXZ\0",
                                         6),
                             "BZh9"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& magic = MAGIC[FUZZ_FORMAT];
  std::vector<std::uint8_t> input(magic.size() + size);
  std::memcpy(input.data(), magic.data(), magic.size());
  if (size != 0)
    std::memcpy(input.data() + magic.size(), data, size);
  dimacs::ByteSource source;
  source.openMemory(input.data(), input.size());
  FUZZ_CHECK(source.compression() != dimacs::Compression::NONE, "magic bytes not recognised");
  const bool ok = fuzz::readAll(source, false);
  FUZZ_CHECK(!source.failed() || !ok, "a failed source accepted");
  FUZZ_CHECK(!source.failed() || !source.error().empty(), "a failure without a reason");
  // The same bytes as a file of the other problem kinds.
  dimacs::ByteSource again;
  again.openMemory(input.data(), input.size());
  const bool kindsOk = fuzz::readAllKinds(again);
  FUZZ_CHECK(!again.failed() || !kindsOk, "a failed source accepted");
  return 0;
}

// Compresses a file through the reader's byte sink, once per format, to
// /dev/null (or to files, with -o): the cost of writing an export compressed.
// The peak memory is the process's, so it is that of one format only when one
// is named.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <dimacs/ByteSink.h>
#include <dimacs/Compression.h>
#include <dimacs/Threads.h>

namespace {

// A format as its files end ("gz"), "none" for plain text.
std::string formatName(const dimacs::CompressionFormat& format) {
  return *format.suffix != '\0' ? format.suffix : "none";
}

int usage() {
  std::string names;
  for (const dimacs::CompressionFormat& format : dimacs::COMPRESSIONS)
    names += (names.empty() ? "" : "|") + formatName(format);
  std::fprintf(stderr,
               "usage: orvane-bench-sink [-t THREADS] [-o PREFIX] FILE [%s]...\n"
               "  compresses FILE through dimacs::ByteSink per format (all when none is\n"
               "  named) to /dev/null, or to PREFIX.EXT with -o; prints MB/s and ratio\n",
               names.c_str());
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  unsigned threads = 0;
  std::string prefix, path;
  std::vector<dimacs::Compression> formats;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "-t" && k + 1 < argc)
      threads = static_cast<unsigned>(std::strtoul(argv[++k], nullptr, 10));
    else if (arg == "-o" && k + 1 < argc)
      prefix = argv[++k];
    else if (path.empty())
      path = arg;
    else {
      const auto* named =
          std::find_if(std::begin(dimacs::COMPRESSIONS), std::end(dimacs::COMPRESSIONS),
                       [&arg](const dimacs::CompressionFormat& f) { return formatName(f) == arg; });
      if (named == std::end(dimacs::COMPRESSIONS))
        return usage();
      formats.push_back(named->kind);
    }
  }
  if (path.empty())
    return usage();
  if (formats.empty())
    for (const dimacs::CompressionFormat& format : dimacs::COMPRESSIONS)
      formats.push_back(format.kind);

  const int in = ::open(path.c_str(), O_RDONLY);
  struct stat info {};
  if (in < 0 || ::fstat(in, &info) != 0) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  const char* text = nullptr;
  if (size > 0) {
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
    if (mapped == MAP_FAILED) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    text = static_cast<const char*>(mapped);
  }
  threads = dimacs::chooseThreads(threads);
  std::printf("%s: %.1f MB, %u threads\n", path.c_str(), static_cast<double>(size) / 1e6, threads);
  std::printf("| format | time s | MB/s (input) | output MB | ratio | peak RSS MB |\n"
              "|---|---:|---:|---:|---:|---:|\n");
  for (const dimacs::Compression compression : formats) {
    const std::string format = formatName(dimacs::compressionFormat(compression));
    const std::string target = prefix.empty() ? "/dev/null" : prefix + "." + format;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
      std::fprintf(stderr, "%s: %s\n", target.c_str(), std::strerror(errno));
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    dimacs::ByteSink sink;
    sink.open(out, compression, threads, target);
    // In the pieces a stream buffer hands on.
    constexpr std::size_t PIECE = std::size_t(1) << 16;
    bool ok = true;
    for (std::size_t at = 0; at < size && ok; at += PIECE)
      ok = sink.write(text + at, std::min(PIECE, size - at));
    ok = sink.finish() && ok;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(out);
    if (!ok) {
      std::fprintf(stderr, "%s: %s\n", target.c_str(), sink.error().c_str());
      return 1;
    }
    const double outMb = static_cast<double>(sink.bytesOut()) / 1e6;
    // The process's peak, the mapped input (all of it is touched) left out.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peakMb =
        static_cast<double>(usage.ru_maxrss) * 1024 / 1e6 - static_cast<double>(size) / 1e6;
    std::printf("| %s | %.3f | %.0f | %.1f | %.3f | %.0f |\n", format.c_str(), seconds,
                static_cast<double>(size) / 1e6 / seconds, outMb,
                size == 0 ? 0.0 : static_cast<double>(sink.bytesOut()) / static_cast<double>(size),
                peakMb);
    std::fflush(stdout);
  }
  return 0;
}

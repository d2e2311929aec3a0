#ifndef DIMACS_ORDEREDBLOCKS_H
#define DIMACS_ORDEREDBLOCKS_H

// Text made on several threads and written in one order: the export formats
// blocks of lines on workers while the calling thread writes the finished
// ones, so the bytes are the same for any number of threads.

#include <cstddef>
#include <functional>
#include <memory>

namespace dimacs {

/// A growable byte buffer that does not clear what it grows into.
class Text {
public:
  /// Room for n more bytes at the end; write them, then call setEnd.
  char* room(std::size_t n);
  void setEnd(char* end) { used = static_cast<std::size_t>(end - bytes.get()); }
  void append(const char* data, std::size_t n);
  void clear() { used = 0; }
  const char* data() const { return bytes.get(); }
  std::size_t size() const { return used; }

private:
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

/// Makes the text of blocks 0..blocks-1 with format(block, text) (text comes
/// empty) on up to threads threads, and hands each to emit(text) in block
/// order on the calling thread. Stops once emit returns false, and returns
/// false then. An exception of format or emit is rethrown here once every
/// worker has stopped. A worker that cannot be started leaves its share to
/// the others, the calling thread last.
bool formatInOrder(std::size_t blocks, unsigned threads,
                   const std::function<void(std::size_t, Text&)>& format,
                   const std::function<bool(const Text&)>& emit);

/// The least index in 0..count-1 for which found(index) is true, or count;
/// the indices are looked at on up to threads threads.
std::size_t firstInParallel(std::size_t count, unsigned threads,
                            const std::function<bool(std::size_t)>& found);

} // namespace dimacs

#endif

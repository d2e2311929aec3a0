#ifndef DIMACS_SRC_BUFFERS_H
#define DIMACS_SRC_BUFFERS_H

// Memory for bytes about to be written over: input that need not be zeroed
// first, and decompressed output mapped on its own.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace dimacs::codec {

// An allocator that leaves new elements unwritten: a buffer about to be read
// into need not be zeroed first.
template <class T> struct Unzeroed : std::allocator<T> {
  // The names the allocator interface asks for.
  // NOLINTNEXTLINE(readability-identifier-naming)
  template <class U> struct rebind {
    using other = Unzeroed<U>; // NOLINT(readability-identifier-naming)
  };
  Unzeroed() = default;
  template <class U> Unzeroed(const Unzeroed<U>&) noexcept {}
  template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <class U, class... Args> void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using RawBytes = std::vector<unsigned char, Unzeroed<unsigned char>>;

// Output of decompressed pieces: memory mapped on its own and unmapped when
// done, so that what a worker thread freed goes back at once instead of
// staying in that thread's allocator arena.
class MappedBytes {
public:
  MappedBytes() = default;
  MappedBytes(MappedBytes&& o) noexcept : bytes(o.bytes), used(o.used), room(o.room) {
    o.bytes = nullptr;
    o.used = o.room = 0;
  }
  MappedBytes& operator=(MappedBytes&& o) noexcept {
    if (this != &o) {
      release();
      bytes = o.bytes;
      used = o.used;
      room = o.room;
      o.bytes = nullptr;
      o.used = o.room = 0;
    }
    return *this;
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes() { release(); }

  char* data() { return bytes; }
  const char* data() const { return bytes; }
  std::size_t size() const { return used; }
  std::size_t capacity() const { return room; }
  bool empty() const { return used == 0; }
  void clear() { used = 0; }
  // Room for n bytes in all, keeping the content.
  void reserve(std::size_t n) {
    if (n <= room)
      return;
    // Whole MiB past one, so that a buffer that goes round fits the next
    // batch, which is rarely the same size to the page; untouched pages cost nothing.
    const std::size_t unit = n >= (std::size_t(1) << 20) ? std::size_t(1) << 20 : 4096;
    const std::size_t want = (n + unit - 1) / unit * unit;
    // A new mapping and a copy rather than mremap, which thread checkers do
    // not follow.
    void* p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      throw std::bad_alloc();
    if (used != 0)
      std::memcpy(p, bytes, used);
    const std::size_t keep = used;
    release();
    bytes = static_cast<char*>(p);
    room = want;
    used = keep;
  }
  // Grows keeping the content; new bytes are unwritten.
  void resize(std::size_t n) {
    if (n > room)
      reserve(std::max(n, 2 * room));
    used = n;
  }
  void assign(const unsigned char* first, const unsigned char* last) {
    resize(static_cast<std::size_t>(last - first));
    if (used != 0)
      std::memcpy(bytes, first, used);
  }

private:
  void release() {
    if (bytes != nullptr)
      ::munmap(bytes, room);
    bytes = nullptr;
    used = room = 0;
  }
  char* bytes = nullptr;
  std::size_t used = 0, room = 0;
};

} // namespace dimacs::codec

#endif

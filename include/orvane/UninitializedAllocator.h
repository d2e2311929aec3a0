#ifndef ORVANE_UNINITIALIZEDALLOCATOR_H
#define ORVANE_UNINITIALIZEDALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ovn {

namespace largememory {

/// Arrays of at least this many bytes are mapped on their own, in huge pages
/// where the system gives them.
constexpr std::size_t THRESHOLD = std::size_t(4) << 20;
/// The huge page size of x86-64 and most arm64 kernels; the advice is only a hint.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

/// Asks for huge pages over the whole huge pages inside [p, p + bytes), before
/// they are touched: a graph of a gigabyte then costs some hundreds of page
/// faults instead of some hundred thousands, and its release at exit little.
/// Harmless where the system does not have them.
inline void adviseHugePages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Rounded on the address, moved on p: no pointer is made from an integer.
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (begin + bytes) & ~(HUGE_PAGE - 1);
  if (last > first)
    ::madvise(static_cast<char*>(p) + (first - begin), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

#if defined(__linux__)
inline std::size_t mappedBytes(std::size_t bytes) {
  return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

/// bytes (at least THRESHOLD) of fresh zero pages aligned on a huge page.
inline void* map(std::size_t bytes) {
  const std::size_t size = mappedBytes(bytes);
  void* const raw =
      ::mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    throw std::bad_alloc();
  // Keep the aligned part only.
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::size_t head = ((begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1)) - begin;
  if (head > 0)
    ::munmap(raw, head);
  char* const p = static_cast<char*>(raw) + head;
  ::munmap(p + size, HUGE_PAGE - head); // never empty: head < HUGE_PAGE
  adviseHugePages(p, size);
  return p;
}

inline void unmap(void* p, std::size_t bytes) {
  ::munmap(p, mappedBytes(bytes));
}
#endif

} // namespace largememory

/// The standard allocator, except that growing a vector without a fill value
/// (resize(n), emplace_back()) leaves the new elements unwritten. The bulk fills
/// use it: the threads that fill a range are the first to touch its pages, so
/// the kernel's page faults and clearing run on all of them instead of on one.
/// Large arrays get memory of their own, in huge pages where there are any.
/// Only for trivially copyable, trivially destructible values.
template <typename T> class UninitializedAllocator : public std::allocator<T> {
public:
  // The names the standard gives an allocator's members.
  typedef T value_type;                      // NOLINT(readability-identifier-naming)
  template <typename U> struct rebind {      // NOLINT(readability-identifier-naming)
    typedef UninitializedAllocator<U> other; // NOLINT(readability-identifier-naming)
  };
  UninitializedAllocator() noexcept = default;
  template <typename U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
#if defined(__linux__)
    if (n >= largememory::THRESHOLD / sizeof(T)) {
      if (n > std::size_t(PTRDIFF_MAX) / sizeof(T))
        throw std::bad_array_new_length();
      return static_cast<T*>(largememory::map(n * sizeof(T)));
    }
#endif
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
#if defined(__linux__)
    if (n >= largememory::THRESHOLD / sizeof(T)) {
      largememory::unmap(p, n * sizeof(T));
      return;
    }
#endif
    std::allocator<T>::deallocate(p, n);
  }

  template <typename U> void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable<U>::value && std::is_trivially_destructible<U>::value,
                  "an unwritten element must be a plain value");
  }
  template <typename U, typename... ARGS> void construct(U* p, ARGS&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<ARGS>(args)...);
  }
};

template <typename T, typename U>
bool operator==(const UninitializedAllocator<T>&, const UninitializedAllocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
bool operator!=(const UninitializedAllocator<T>&, const UninitializedAllocator<U>&) noexcept {
  return false;
}

} // namespace ovn

#endif

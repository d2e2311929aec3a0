#ifndef ORVANE_UNINITIALIZEDALLOCATOR_H
#define ORVANE_UNINITIALIZEDALLOCATOR_H

#include <memory>
#include <type_traits>
#include <utility>

namespace ovn {

/// The standard allocator, except that growing a vector without a fill value
/// (resize(n), emplace_back()) leaves the new elements unwritten. The bulk fills
/// use it: the threads that fill a range are the first to touch its pages, so
/// the kernel's page faults and clearing run on all of them instead of on one.
/// Only for trivially copyable, trivially destructible values.
template <typename T> class UninitializedAllocator : public std::allocator<T> {
public:
  template <typename U> struct rebind { typedef UninitializedAllocator<U> other; };
  UninitializedAllocator() noexcept = default;
  template <typename U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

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

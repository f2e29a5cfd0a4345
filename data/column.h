// Columns of data of any length: vectors whose resize leaves the new
// elements uninitialised, so that the threads that fill a column of millions
// of rows are the first to touch its pages, and no thread writes it twice.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// std::allocator, except that an element made without arguments is default-
// initialised (left as it is for double and integers) instead of zeroed, and
// a block of several megabytes is aligned to and advised for the kernel's
// huge pages: a column of millions of rows then takes a fault per 2 MB
// instead of per 4 KB when it is first written.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kHugeBlock = 2 * kHugePage;  // blocks from this size on get huge pages

  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n < kHugeBlock / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* block = ::operator new (n * sizeof(T), std::align_val_t{kHugePage});
    madvise(block, n * sizeof(T) / kHugePage * kHugePage, MADV_HUGEPAGE);  // a hint: failure changes nothing
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t n) {
    if (n < kHugeBlock / sizeof(T)) return std::allocator<T>::deallocate(block, n);
    ::operator delete (block, std::align_val_t{kHugePage});
  }

  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using DataColumn = std::vector<double, DefaultInitAllocator<double>>;               // one column's values
using CountColumn = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;  // values per row, 1..10

// Columns of data of any length: vectors whose resize leaves the new
// elements uninitialised, so that the threads that fill a column of millions
// of rows are the first to touch its pages, and no thread writes it twice.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// std::allocator, except that an element made without arguments is default-
// initialised (left as it is for double and integers) instead of zeroed.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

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

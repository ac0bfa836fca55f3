// A value kept on the heap with deep copies and equality of the values held.
#pragma once

#include <memory>
#include <utility>

namespace fendo::types {

/// Owns one T, so that a large, rarely used alternative costs its holder one
/// pointer. Only a box that was moved from holds nothing; such a box may
/// only be assigned to or destroyed (and compares equal to another empty one).
template <class T>
class Box {
 public:
  explicit Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  [[nodiscard]] T* get() noexcept { return ptr_.get(); }
  [[nodiscard]] const T* get() const noexcept { return ptr_.get(); }
  [[nodiscard]] T& operator*() noexcept { return *ptr_; }
  [[nodiscard]] const T& operator*() const noexcept { return *ptr_; }
  [[nodiscard]] T* operator->() noexcept { return ptr_.get(); }
  [[nodiscard]] const T* operator->() const noexcept { return ptr_.get(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (a.ptr_ && b.ptr_) return *a.ptr_ == *b.ptr_;
    return a.ptr_ == b.ptr_;
  }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace fendo::types

// The internals of umessage: the block cache and its allocator, the value
// vector, the value arrays (dyn_array and dyn_array_impl<T>) and the type
// codes. umessage.h includes this file before the class; code outside the
// message model has no need of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/block_cache.h"
#include "utils/ustring.h"

class umessage;

namespace umessage_details {
class entry_collector;  // how both readers build a message (umessage_collector.h)

// The model's own blocks (value arrays, nested messages, small entry and
// value vectors) come from the small-block cache (utils/block_cache.h).

template <typename T>
struct pool_allocator {
  using value_type = T;
  static_assert(alignof(T) <= 16, "pool blocks are 16-byte aligned");
  pool_allocator() noexcept = default;
  template <typename U>
  pool_allocator(const pool_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(pool_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { pool_free(p, n * sizeof(T)); }
  friend bool operator==(const pool_allocator&, const pool_allocator&) noexcept { return true; }
};

// A new, empty nested message from the cache.
std::shared_ptr<umessage> make_message();

enum value_type : std::int32_t {
  type_null = 0,
  type_int = 1,
  type_bool = 2,
  type_double = 3,
  type_string = 4,
  type_message = 5,
  type_int64 = 6,
};

// The values of one entry: a vector that keeps its first value inside the
// object, so a one-value entry costs no second heap block. The interface is
// the part of std::vector the library needs.
template <typename T>
class value_vector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  value_vector() noexcept : data_(nullptr) {}
  value_vector(const value_vector& other) : data_(nullptr) {
    reserve(other.size_);
    for (const T& v : other) push_back(v);
  }
  value_vector(std::initializer_list<T> init) : data_(nullptr) {
    reserve(init.size());
    for (const T& v : init) push_back(v);
  }
  value_vector& operator=(const value_vector& other) {
    if (this != &other) {
      value_vector copy(other);
      swap_contents(copy);
    }
    return *this;
  }
  value_vector(value_vector&& other) noexcept : data_(nullptr) { swap_contents(other); }
  value_vector& operator=(value_vector&& other) noexcept {
    if (this != &other) {
      clear();
      swap_contents(other);
    }
    return *this;
  }
  ~value_vector() {
    clear();
    if (heap()) pool_free(data_, capacity_ * sizeof(T));
  }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return heap() ? capacity_ : 1; }
  T* data() noexcept { return heap() ? data_ : inline_ptr(); }
  const T* data() const noexcept { return heap() ? data_ : inline_ptr(); }
  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size_ - 1]; }
  const T& back() const noexcept { return data()[size_ - 1]; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }

  void reserve(size_type n) {
    if (n <= capacity()) return;
    if (n > 0xFFFFFFFFu) throw std::length_error("umessage: too many values");
    static_assert(alignof(T) <= 16, "pool blocks are 16-byte aligned");
    T* block = static_cast<T*>(pool_allocate(n * sizeof(T)));
    T* old = data();
    for (size_type i = 0; i < size_; ++i) {
      ::new (static_cast<void*>(block + i)) T(std::move(old[i]));
      old[i].~T();
    }
    if (heap()) pool_free(data_, capacity_ * sizeof(T));
    data_ = block;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  template <typename... A>
  T& emplace_back(A&&... args) {
    if (size_ == capacity()) {
      // Construct first: an argument may refer to a value of this vector.
      T value(std::forward<A>(args)...);
      reserve(size_ < 4 ? 4 : size_ * 2);
      ::new (static_cast<void*>(data() + size_)) T(std::move(value));
    } else {
      ::new (static_cast<void*>(data() + size_)) T(std::forward<A>(args)...);
    }
    return data()[size_++];
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void pop_back() noexcept { data()[--size_].~T(); }
  iterator erase(const_iterator pos) {
    T* p = data() + (pos - data());
    for (T* q = p; q + 1 < end(); ++q) *q = std::move(q[1]);
    pop_back();
    return p;
  }
  void clear() noexcept {
    T* d = data();
    for (size_type i = 0; i < size_; ++i) d[i].~T();
    size_ = 0;
  }

  friend bool operator==(const value_vector& a, const value_vector& b) {
    if (a.size() != b.size()) return false;
    for (size_type i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }
  friend bool operator==(const value_vector& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_type i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  T* inline_ptr() noexcept { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* inline_ptr() const noexcept { return std::launder(reinterpret_cast<const T*>(inline_)); }
  // Moves the values of `other` into this empty vector and leaves `other`
  // empty (its heap block, if any, changes hands).
  void swap_contents(value_vector& other) noexcept {
    clear();
    if (heap()) pool_free(data_, capacity_ * sizeof(T));
    capacity_ = 0;
    if (other.heap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      size_ = other.size_;
      other.capacity_ = 0;
      other.size_ = 0;
    } else if (other.size_ == 1) {
      ::new (static_cast<void*>(inline_ptr())) T(std::move(other.inline_ptr()[0]));
      size_ = 1;
      other.clear();
    }
  }

  bool heap() const noexcept { return capacity_ != 0; }

  // The heap block while capacity_ is not 0, else room for one value: the
  // two share their bytes, so a one-value vector is no larger than the value
  // and two counts.
  union {
    T* data_;
    alignas(T) unsigned char inline_[sizeof(T)];
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;  // of the heap block; 0 while the value is inline
};

// The abstract value array of one entry.
//
// Fields: `is_array`, the entry is shown as an array even with one value (set
// by a second value, by add_array, by the flat form, kept by clone), and
// `type_code`, the type code of the values.
class dyn_array {
 public:
  explicit dyn_array(std::int32_t code)
      : type_code(code), element_code_(static_cast<std::int8_t>(code)) {}
  virtual ~dyn_array();
  // The type code.
  virtual std::int32_t type() const = 0;
  // A new array of the same type code with copies of the values and the same
  // is_array; nested messages are copied into new messages.
  virtual std::unique_ptr<dyn_array> clone() const = 0;
  virtual std::size_t size() const = 0;
  // Same element type, type code, number of values and pairwise equal values
  // (nested messages by message equality); is_array is not compared.
  virtual bool equals(const dyn_array& other) const = 0;
  // Removes the value at `index` (nothing when index is past the last).
  virtual void erase_at(std::size_t index) = 0;

  std::int32_t type_code;
  bool is_array = false;

  // The type code of the element type the array was made for; unlike
  // type_code it cannot change, so it identifies the derived class.
  std::int32_t element_code() const noexcept { return element_code_; }

 protected:
  dyn_array(const dyn_array&) = default;
  dyn_array& operator=(const dyn_array&) = default;

 private:
  // One byte (the codes are small), so that the header with its table
  // pointer takes 16 bytes.
  std::int8_t element_code_;
};

// Every entry holds one value array, so its size is most of what an entry
// costs: the header and a one-value vector of a number take 16 bytes each.
static_assert(sizeof(dyn_array) == 16 && sizeof(value_vector<std::int32_t>) == 16 &&
              sizeof(value_vector<double>) == 16);

// The array as dyn_array_impl<T> when it was made for T and holds T's type
// code; otherwise null.
template <typename T>
class dyn_array_impl;
template <typename T>
const dyn_array_impl<T>* as_impl(const dyn_array* a) noexcept;
template <typename T>
dyn_array_impl<T>* as_impl(dyn_array* a) noexcept;

// The element type of each type code and the code of each element type.
template <typename T>
struct code_of;
template <>
struct code_of<std::int32_t> : std::integral_constant<std::int32_t, type_int> {};
template <>
struct code_of<bool> : std::integral_constant<std::int32_t, type_bool> {};
template <>
struct code_of<double> : std::integral_constant<std::int32_t, type_double> {};
template <>
struct code_of<ustring> : std::integral_constant<std::int32_t, type_string> {};
template <>
struct code_of<std::shared_ptr<umessage>> : std::integral_constant<std::int32_t, type_message> {};
template <>
struct code_of<std::int64_t> : std::integral_constant<std::int32_t, type_int64> {};

// The value array of element type T; one instantiation per type code.
template <typename T>
class dyn_array_impl final : public dyn_array {
 public:
  static constexpr std::int32_t kCode = code_of<T>::value;

  dyn_array_impl() : dyn_array(kCode) {}
  std::int32_t type() const override { return type_code; }
  std::unique_ptr<dyn_array> clone() const override;
  std::size_t size() const override { return values.size(); }
  bool equals(const dyn_array& other) const override;
  void erase_at(std::size_t index) override {
    if (index < values.size()) values.erase(values.begin() + index);
  }

  value_vector<T> values;

  static void* operator new(std::size_t n) { return pool_allocate(n); }
  static void operator delete(void* p, std::size_t n) noexcept { pool_free(p, n); }
};

// Deletes the arrays blocks[0..n) (nulls allowed) so that the block cache
// hands their blocks out again in ascending address order, whatever order
// they lay in: a message read out of order holds its arrays in arrival
// order, and dropping it entry by entry would leave every later message
// built from blocks scattered over memory.
void free_in_address_order(dyn_array** blocks, std::size_t n) noexcept;

template <typename T>
const dyn_array_impl<T>* as_impl(const dyn_array* a) noexcept {
  constexpr std::int32_t code = dyn_array_impl<T>::kCode;
  if (!a || a->element_code() != code || a->type_code != code) return nullptr;
  return static_cast<const dyn_array_impl<T>*>(a);
}
template <typename T>
dyn_array_impl<T>* as_impl(dyn_array* a) noexcept {
  constexpr std::int32_t code = dyn_array_impl<T>::kCode;
  if (!a || a->element_code() != code || a->type_code != code) return nullptr;
  return static_cast<dyn_array_impl<T>*>(a);
}

extern template class dyn_array_impl<std::int32_t>;
extern template class dyn_array_impl<bool>;
extern template class dyn_array_impl<double>;
extern template class dyn_array_impl<ustring>;
extern template class dyn_array_impl<std::shared_ptr<umessage>>;
extern template class dyn_array_impl<std::int64_t>;

}  // namespace umessage_details

// umessage: the system's one structured value.
//
// A message is a set of named entries kept in one contiguous vector, sorted by
// name (unsigned bytes; a prefix sorts first). Names are unique, not empty, and
// contain neither "/" nor "?" (those two belong to the path syntax). Each entry
// holds one or more values of one type in a value array
// (umessage_details::dyn_array); a value may be a nested message, held by
// shared pointer. The entry "what" names the kind of a message.
//
// Type codes (also part of the flat form): 0 type_null (never stored),
// 1 type_int (32-bit), 2 type_bool, 3 type_double, 4 type_string (ustring),
// 5 type_message (shared pointer), 6 type_int64.
//
// Errors: adds throw std::invalid_argument ("type is null", "empty or invalid
// name") or std::logic_error ("incompatible type", the message unchanged).
// Lookups never throw: they answer false or a default.
//
// Sharing: add(name, shared pointer) stores the caller's pointer and
// find(name, index, shared pointer) hands out the stored one, so changes made
// through them show in the parent. Every other way of moving a nested message
// copies it deeply: add_array(name, message), find(name, index, message),
// get_message, and copying the parent.
//
// Paths address values through nested messages: pieces separated by "/"
// (empty pieces dropped), each "?" (the "what" of the message reached) or a
// name with an optional zero-based index, as in a/b[2]/c.
//
// Forms (each in its own file):
//  - text form (umessage_text.cpp): write gives the compact JSON-like text;
//    to_diagnostic gives the indented form for people.
//  - text reader (umessage_scanner.cpp, entered from umessage_reader.cpp):
//    read parses the text form from the bytes in memory (a stream is read
//    whole first), with the earlier character-at-a-time reader kept in
//    umessage_reader.cpp as the reference it is tested against.
//  - flat form (umessage_serialize.cpp): flatten writes version 4,
//    unflatten reads versions 1 to 4.
// Both readers bound the nesting of messages to kMaxDepth levels, and both
// gather a message's entries in arrival order and sort them once
// (umessage_details::entry_collector, umessage_collector.h), so that reading
// costs O(n log n) whatever the order of the names.
//
// A message has no locking; one message is used by one thread at a time.
// The internals (block cache, value arrays, type codes) are in
// umessage_details.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/umessage_details.h"
#include "utils/ustring.h"

class umessage {
 public:
  using enum umessage_details::value_type;
  using ptr = std::shared_ptr<umessage>;
  using entry = std::pair<ustring, std::unique_ptr<umessage_details::dyn_array>>;
  using entry_vector = std::vector<entry, umessage_details::pool_allocator<entry>>;

  // Nesting bound of both readers (text and flat form): a message nested
  // deeper than this many levels below the top one is an error of the read.
  static constexpr int kMaxDepth = 256;

  umessage() noexcept = default;
  // A message whose "what" holds `what`, also when it is empty.
  explicit umessage(const ustring& what);
  // A copy of *message, or an empty message for null.
  explicit umessage(const umessage* message);
  explicit umessage(const ptr& message) : umessage(message.get()) {}
  umessage(const umessage& other);
  umessage(umessage&& other) noexcept = default;
  umessage& operator=(const umessage& other);
  umessage& operator=(umessage&& other) noexcept = default;
  ~umessage();

  void clear() noexcept;
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // The entries in order (ascending names).
  const entry_vector& entries() const noexcept { return entries_; }

  // ---- adding ------------------------------------------------------------
  void add(std::string_view name, std::int32_t value);
  void add(std::string_view name, std::int64_t value);
  void add(std::string_view name, double value);
  void add(std::string_view name, bool value);
  void add(std::string_view name, const ustring& value);
  void add(std::string_view name, ustring&& value);
  void add(std::string_view name, const char* value);
  void add(std::string_view name, ptr value);  // shared, not copied
  // As add, but an entry created here starts with is_array set. The message
  // form stores a new shared copy.
  void add_array(std::string_view name, std::int32_t value);
  void add_array(std::string_view name, double value);
  void add_array(std::string_view name, bool value);
  void add_array(std::string_view name, const ustring& value);
  void add_array(std::string_view name, const char* value);
  void add_array(std::string_view name, const umessage& value);

  // Replaces the value at `index` of the entry `name`. Throws
  // std::logic_error "umessage::replace() : name not found" when there is no
  // such entry or no such index, and "umessage::replace() : incompatible
  // type" when the entry holds another type.
  void replace(std::string_view name, std::size_t index, std::int32_t value);
  void replace(std::string_view name, std::size_t index, std::int64_t value);
  void replace(std::string_view name, std::size_t index, double value);
  void replace(std::string_view name, std::size_t index, bool value);
  void replace(std::string_view name, std::size_t index, const ustring& value);
  void replace(std::string_view name, std::size_t index, const char* value);
  void replace(std::string_view name, std::size_t index, ptr value);

  // ---- lookup (never throws) ---------------------------------------------
  // True, with `out` set, when the entry exists, `index` is below its number
  // of values and its type is accepted for `out`: numbers convert among the
  // three numeric types (a double to an integer truncates toward zero, a
  // 64-bit integer to a 32-bit one keeps the low 32 bits); bool, string and
  // message only as themselves. The message form makes a deep copy.
  bool find(std::string_view name, std::size_t index, std::int32_t& out) const noexcept;
  bool find(std::string_view name, std::size_t index, std::int64_t& out) const noexcept;
  bool find(std::string_view name, std::size_t index, double& out) const noexcept;
  bool find(std::string_view name, std::size_t index, bool& out) const noexcept;
  bool find(std::string_view name, std::size_t index, ustring& out) const;
  bool find(std::string_view name, std::size_t index, ptr& out) const noexcept;
  bool find(std::string_view name, std::size_t index, umessage& out) const;

  std::int32_t get_int(std::string_view name, std::size_t index = 0) const noexcept;
  std::int64_t get_int64(std::string_view name, std::size_t index = 0) const noexcept;
  double get_double(std::string_view name, std::size_t index = 0) const noexcept;
  double get_double(std::string_view name, std::size_t index, double fallback) const noexcept;
  bool get_bool(std::string_view name, std::size_t index = 0) const noexcept;
  ustring get_string(std::string_view name, std::size_t index = 0) const;
  umessage get_message(std::string_view name, std::size_t index = 0) const;

  bool has(std::string_view name) const noexcept { return array(name) != nullptr; }
  // The entry exists, `type` is 0 or its type code, and `index` is below its
  // number of values.
  bool has(std::string_view name, std::int32_t type, std::size_t index) const noexcept;
  // n = the entry's number of values (0 and false when it does not exist).
  bool count(std::string_view name, std::size_t& n) const noexcept;
  std::vector<ustring> names() const;
  // The value array of an entry, or null.
  const umessage_details::dyn_array* array(std::string_view name) const noexcept;
  umessage_details::dyn_array* array(std::string_view name) noexcept;

  // ---- removal -------------------------------------------------------------
  // Removes the entry; an absent name is ignored.
  void erase(std::string_view name) noexcept;
  // Removes the value at `index`, and the entry when no value is left. Throws
  // std::out_of_range "umessage::erase() : out of range" when there is no
  // such entry or index.
  void erase(std::string_view name, std::size_t index);

  ustring what() const { return get_string("what"); }
  // Erases "what", then adds `text` as the new "what" unless it is empty.
  void set_what(const ustring& text);

  // ---- paths ---------------------------------------------------------------
  // Walks `path`: `holder` is the message holding the addressed entry, `name`
  // and `index` the entry and value, `is_what` tells that the last piece was
  // "?". False for a path without pieces, a "?" before the last piece or a
  // missing nested message.
  bool resolve_path(std::string_view path, umessage*& holder, ustring& name, std::size_t& index,
                    bool& is_what);
  bool resolve_path(std::string_view path, const umessage*& holder, ustring& name,
                    std::size_t& index, bool& is_what) const;
  // The nested message at the path (not for a path ending in "?").
  static bool find_message_at_path(const umessage& message, std::string_view path, ptr& out);
  // A final "?" removes "what"; otherwise removes the value at the index and
  // the entry when it is left empty. False (nothing removed) when the path
  // does not resolve or the index is past the last value.
  bool erase_at_path(std::string_view path);
  // A final "?": n = 1 and true. Otherwise count(name, n) and index below n.
  bool count_at_path(std::string_view path, std::size_t& n) const;

  // ---- text form -------------------------------------------------------------
  // Appends the compact text form to the stream and flushes it.
  void write(std::ostream& out) const;
  // Appends the compact text form to `out`.
  void write(std::string& out) const;
  std::string to_text() const;
  // The diagnostic form: one line for small messages, else indented.
  std::string to_diagnostic() const;
  // Writes the diagnostic form to the standard log stream in pieces of at most
  // 4095 bytes, followed by two line feeds.
  void debug_print() const;
  // Replaces the content with the object read from the text form. False after
  // any failure (logged at ERROR); the members read before it stay.
  bool read(std::istream& in);

  // ---- flat form ---------------------------------------------------------------
  // Writes the flat form, version 4.
  void flatten(std::ostream& out) const;
  // Appends the flat form, version 4, to `out`.
  void flatten(std::string& out) const;
  // Replaces the content with the message read from the flat form (versions 1
  // to 4). False for an unsupported version (not logged) and after any error
  // (logged at ERROR), with the message empty. Reads only the message's bytes
  // from the stream.
  bool unflatten(std::istream& in);
  bool unflatten(const void* data, std::size_t size);

  friend bool operator==(const umessage& a, const umessage& b) noexcept;

 private:
  friend class umessage_details::entry_collector;

  template <typename T>
  void AddValue(std::string_view name, T&& value, bool as_array);
  template <typename T>
  void ReplaceValue(std::string_view name, std::size_t index, T&& value);
  template <typename T>
  bool FindNumber(std::string_view name, std::size_t index, T& out) const noexcept;
  // The position of `name`, or where it would be inserted; `found` tells.
  std::size_t Lower(std::string_view name, bool& found) const noexcept;
  template <typename Self, typename Holder>
  static bool Resolve(Self& self, std::string_view path, Holder& holder, ustring& name,
                      std::size_t& index, bool& is_what);

  entry_vector entries_;
};

// umessage: the model, adds, lookups, removal, equality and paths.
#include "utils/umessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace umessage_details {

dyn_array::~dyn_array() = default;

// allocate_shared makes the message and its shared-pointer control block in one allocation through
// pool_allocator. clone and add_array(name, message) get their new nested messages here.
std::shared_ptr<umessage> make_message() {
  return std::allocate_shared<umessage>(pool_allocator<umessage>());
}

template <typename T>
std::unique_ptr<dyn_array> dyn_array_impl<T>::clone() const {
  // The copy is deep. Scalar and string arrays copy their vectors, while a message array gets a
  // fresh message for each element, so the copy shares no nested message with the source.
  auto copy = std::make_unique<dyn_array_impl<T>>();
  copy->is_array = is_array;
  copy->type_code = type_code;
  if constexpr (std::is_same_v<T, std::shared_ptr<umessage>>) {
    copy->values.reserve(values.size());
    for (const auto& m : values) {
      auto nested = make_message();
      // A null element becomes a new empty message, not null, so a clone never holds null
      // pointers. equals treats null and empty as the same, so the clone still compares equal.
      if (m) *nested = *m;
      copy->values.push_back(std::move(nested));
    }
  } else {
    copy->values = values;
  }
  return copy;
}

template <typename T>
bool dyn_array_impl<T>::equals(const dyn_array& other) const {
  auto* o = as_impl<T>(&other);
  // A null result from as_impl<T>, a different type code or a different length each make the
  // arrays unequal before any element is looked at.
  if (!o || o->type_code != type_code || o->values.size() != values.size()) return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if constexpr (std::is_same_v<T, std::shared_ptr<umessage>>) {
      const umessage* a = values[i].get();
      const umessage* b = o->values[i].get();
      // The same pointer, including both null, is equal without a deep comparison, so shared
      // nested messages compare at once.
      if (a == b) continue;
      // A null pointer stands for an empty message.
      static const umessage kEmpty;
      // Example: a null element against a message with no entries compares kEmpty with an empty
      // message, which is equal.
      if (!((a ? *a : kEmpty) == (b ? *b : kEmpty))) return false;
    } else {
      if (!(values[i] == o->values[i])) return false;
    }
  }
  return true;
}

// clone and equals are emitted here for each of the six element types a value array can hold.
template class dyn_array_impl<std::int32_t>;
template class dyn_array_impl<bool>;
template class dyn_array_impl<double>;
template class dyn_array_impl<ustring>;
template class dyn_array_impl<std::shared_ptr<umessage>>;
template class dyn_array_impl<std::int64_t>;

}  // namespace umessage_details

using umessage_details::dyn_array;
using umessage_details::dyn_array_impl;

namespace {

// Unsigned byte order; a prefix sorts first. Names are short and searches
// compare many of them, so a plain loop does better than calling memcmp.
inline int CompareNames(std::string_view a, std::string_view b) noexcept {
  // Bytes are compared as unsigned, so a name starting with byte 0xC3 sorts after "z" (0x7A).
  // Example: "ab" against "abc" matches on both bytes, then the shorter one gives -1.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool ValidName(std::string_view name) noexcept {
  // Paths split on "/" and read "?" as the "what" piece, so a stored name without these can always
  // be named as a path piece.
  if (name.empty()) return false;
  for (char c : name) {
    if (c == '/' || c == '?') return false;
  }
  return true;
}

template <typename T>
const dyn_array_impl<T>* As(const dyn_array* a) noexcept {
  return umessage_details::as_impl<T>(a);
}
template <typename T>
dyn_array_impl<T>* As(dyn_array* a) noexcept {
  return umessage_details::as_impl<T>(a);
}

// Truncation toward zero that stays defined for every double: NaN gives 0,
// values beyond the target range give its nearest end.
template <typename I>
I TruncateDouble(double d) noexcept {
  // Every comparison with NaN is false, so without this check NaN would reach the cast below,
  // whose result is undefined for it.
  if (std::isnan(d)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = -lo;  // 2^(bits-1), one past the largest value
  // lo = -2^(bits-1) is exact in a double. Every d in (lo-1, lo] truncates to min anyway, so
  // returning min for all d <= lo loses nothing. Example for 32 bits: 3e9 >= hi gives INT32_MAX,
  // while 2147483647.9 < hi is cast to 2147483647.
  if (d <= lo) return std::numeric_limits<I>::min();
  if (d >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(d);
}

}  // namespace

// ---- construction ---------------------------------------------------------

umessage::umessage(const ustring& what) { add("what", what); }

umessage::umessage(const umessage* message) {
  // A null message leaves *this empty.
  if (message) *this = *message;
}

umessage::umessage(const umessage& other) { *this = other; }

umessage& umessage::operator=(const umessage& other) {
  if (this == &other) return *this;
  // The entries are cloned into a separate vector and moved in only at the end. If a clone throws,
  // *this keeps its old entries.
  entry_vector copy;
  copy.reserve(other.entries_.size());
  for (const auto& [name, values] : other.entries_) copy.emplace_back(name, values->clone());
  entries_ = std::move(copy);
  return *this;
}

umessage::~umessage() { clear(); }

void umessage::clear() noexcept {
  // A wide message gives its value arrays back to the block cache in address
  // order (see free_in_address_order); a narrow one is not worth the pass.
  constexpr std::size_t kOrderedFrom = 1024;
  const std::size_t n = entries_.size();
  if (n >= kOrderedFrom) {
    // nothrow new: if the pointer array cannot be had, the plain clear below runs instead of
    // throwing from a noexcept function.
    std::unique_ptr<umessage_details::dyn_array*[]> blocks(new (std::nothrow)
                                                               umessage_details::dyn_array*[n]);
    if (blocks) {
      // release() hands each value array to blocks, so entries_.clear() frees only the names and
      // null pointers. free_in_address_order then gets all n arrays.
      for (std::size_t i = 0; i < n; ++i) blocks[i] = entries_[i].second.release();
      entries_.clear();
      umessage_details::free_in_address_order(blocks.get(), n);
      return;
    }
  }
  entries_.clear();
}

// ---- adding ---------------------------------------------------------------

std::size_t umessage::Lower(std::string_view name, bool& found) const noexcept {
  // Binary search with CompareNames over the sorted entries_. It returns the match, or the lower
  // bound. Example: with names a, c, e and a search for "d": mid=1 "c"<"d" so lo=2; mid=2 "e">"d"
  // so hi=2. It returns 2 with found false, and an insert goes before "e".
  std::size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    int c = CompareNames(entries_[mid].first, name);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      found = true;
      return mid;
    }
  }
  found = false;
  return lo;
}

template <typename T>
void umessage::AddValue(std::string_view name, T&& value, bool as_array) {
  using V = std::decay_t<T>;
  constexpr std::int32_t code = dyn_array_impl<V>::kCode;
  if (code == umessage_details::type_null) throw std::invalid_argument("type is null");
  if (!ValidName(name)) throw std::invalid_argument("empty or invalid name");
  bool found = false;
  // When the name sorts after the last entry (c < 0), pos stays at the end and the entry is
  // appended without a search. Example: with entries a and b, adding "c" appends at 2, adding "b"
  // finds 1, and adding "a0" goes to Lower.
  std::size_t pos = entries_.size();
  // Names often arrive in order (readers, builders): then the new entry goes
  // last and no search is needed.
  if (!entries_.empty()) {
    int c = CompareNames(entries_.back().first, name);
    if (c == 0) {
      found = true;  // another value for the last entry, as arrays add them
      pos = entries_.size() - 1;
    } else if (c > 0) {
      pos = Lower(name, found);
    }
  }
  dyn_array_impl<V>* impl;
  if (!found) {
    // The new entry is built in full before it enters entries_, so a throw while building leaves
    // the message unchanged.
    auto created = std::make_unique<dyn_array_impl<V>>();
    created->is_array = as_array;
    created->values.push_back(std::forward<T>(value));
    // Inserting at pos keeps entries_ sorted, at the cost of moving the entries after it.
    entries_.emplace(entries_.begin() + static_cast<std::ptrdiff_t>(pos), ustring(name),
                     std::move(created));
    return;
  }
  impl = As<V>(entries_[pos].second.get());
  // add never converts between types. Adding an int32 to an int64 entry throws here, before
  // anything is pushed.
  if (!impl) throw std::logic_error("incompatible type");
  // A second value turns a one-value entry into an array, so the as_array flag only matters for an
  // entry that holds one value. Example: add("x", 1) then add("x", 2) gives is_array true with
  // values {1, 2}.
  if (!impl->is_array && !impl->values.empty()) impl->is_array = true;
  impl->values.push_back(std::forward<T>(value));
}

void umessage::add(std::string_view name, std::int32_t value) { AddValue(name, value, false); }
void umessage::add(std::string_view name, std::int64_t value) { AddValue(name, value, false); }
void umessage::add(std::string_view name, double value) { AddValue(name, value, false); }
void umessage::add(std::string_view name, bool value) { AddValue(name, value, false); }
void umessage::add(std::string_view name, const ustring& value) { AddValue(name, value, false); }
void umessage::add(std::string_view name, ustring&& value) {
  AddValue(name, std::move(value), false);
}
void umessage::add(std::string_view name, const char* value) {
  AddValue(name, ustring(value), false);
}
void umessage::add(std::string_view name, ptr value) { AddValue(name, std::move(value), false); }

void umessage::add_array(std::string_view name, std::int32_t value) { AddValue(name, value, true); }
void umessage::add_array(std::string_view name, double value) { AddValue(name, value, true); }
void umessage::add_array(std::string_view name, bool value) { AddValue(name, value, true); }
void umessage::add_array(std::string_view name, const ustring& value) {
  AddValue(name, value, true);
}
void umessage::add_array(std::string_view name, const char* value) {
  AddValue(name, ustring(value), true);
}
void umessage::add_array(std::string_view name, const umessage& value) {
  // Check before copying: a failing add leaves no trace, not even a copy.
  if (!ValidName(name)) throw std::invalid_argument("empty or invalid name");
  // operator= clones every nested array, so the stored copy shares nothing with `value`.
  auto copy = umessage_details::make_message();
  *copy = value;
  AddValue(name, std::move(copy), true);
}

template <typename T>
void umessage::ReplaceValue(std::string_view name, std::size_t index, T&& value) {
  using V = std::decay_t<T>;
  if (dyn_array_impl<V>::kCode == umessage_details::type_null)
    throw std::invalid_argument("umessage::replace() : type is null");
  dyn_array* a = array(name);
  // A missing entry and an index past its last value both give "name not found".
  if (!a || index >= a->size()) throw std::logic_error("umessage::replace() : name not found");
  auto* impl = As<V>(a);
  if (!impl) throw std::logic_error("umessage::replace() : incompatible type");
  // Unlike find, replace needs the exact element type: replacing with an int32 in an int64 entry
  // throws instead of converting.
  impl->values[index] = std::forward<T>(value);
}

void umessage::replace(std::string_view name, std::size_t index, std::int32_t value) {
  ReplaceValue(name, index, value);
}
void umessage::replace(std::string_view name, std::size_t index, std::int64_t value) {
  ReplaceValue(name, index, value);
}
void umessage::replace(std::string_view name, std::size_t index, double value) {
  ReplaceValue(name, index, value);
}
void umessage::replace(std::string_view name, std::size_t index, bool value) {
  ReplaceValue(name, index, value);
}
void umessage::replace(std::string_view name, std::size_t index, const ustring& value) {
  ReplaceValue(name, index, value);
}
void umessage::replace(std::string_view name, std::size_t index, const char* value) {
  ReplaceValue(name, index, ustring(value));
}
void umessage::replace(std::string_view name, std::size_t index, ptr value) {
  ReplaceValue(name, index, std::move(value));
}

// ---- lookup ---------------------------------------------------------------

const dyn_array* umessage::array(std::string_view name) const noexcept {
  bool found;
  // The pointer returned stays valid until this entry is erased or the message is cleared or
  // assigned. Inserting other entries moves only the unique_ptr, not the array.
  std::size_t pos = Lower(name, found);
  return found ? entries_[pos].second.get() : nullptr;
}

dyn_array* umessage::array(std::string_view name) noexcept {
  bool found;
  std::size_t pos = Lower(name, found);
  return found ? entries_[pos].second.get() : nullptr;
}

template <typename T>
bool umessage::FindNumber(std::string_view name, std::size_t index, T& out) const noexcept {
  const dyn_array* a = array(name);
  if (!a || index >= a->size()) return false;
  // The numeric element types are tried in turn: int32, then int64, then double. The first that
  // matches converts its value into T. Example: a stored double -2.7 read as int32 gives -2
  // through TruncateDouble.
  if (auto* i = As<std::int32_t>(a)) {
    out = static_cast<T>(i->values[index]);
    return true;
  }
  if (auto* l = As<std::int64_t>(a)) {
    // To 32 bits: the low 32 bits (two's complement).
    if constexpr (std::is_same_v<T, std::int32_t>) {
      // Going through uint32 makes the wrap explicit. Example: 4294967297 (2^32+1) gives 1.
      out = static_cast<std::int32_t>(static_cast<std::uint32_t>(l->values[index]));
    } else {
      // A conversion to double may round an int64 beyond 2^53.
      out = static_cast<T>(l->values[index]);
    }
    return true;
  }
  if (auto* d = As<double>(a)) {
    if constexpr (std::is_same_v<T, double>) {
      out = d->values[index];
    } else {
      out = TruncateDouble<T>(d->values[index]);
    }
    return true;
  }
  // Bool, string and message entries give false, and `out` is left untouched.
  return false;
}

bool umessage::find(std::string_view name, std::size_t index, std::int32_t& out) const noexcept {
  return FindNumber(name, index, out);
}
bool umessage::find(std::string_view name, std::size_t index, std::int64_t& out) const noexcept {
  return FindNumber(name, index, out);
}
bool umessage::find(std::string_view name, std::size_t index, double& out) const noexcept {
  return FindNumber(name, index, out);
}
bool umessage::find(std::string_view name, std::size_t index, bool& out) const noexcept {
  // A bool is found only in a bool entry. Numbers do not convert to it.
  auto* a = As<bool>(array(name));
  if (!a || index >= a->values.size()) return false;
  out = a->values[index];
  return true;
}
bool umessage::find(std::string_view name, std::size_t index, ustring& out) const {
  auto* a = As<ustring>(array(name));
  if (!a || index >= a->values.size()) return false;
  out = a->values[index];
  return true;
}
bool umessage::find(std::string_view name, std::size_t index, ptr& out) const noexcept {
  auto* a = As<ptr>(array(name));
  if (!a || index >= a->values.size()) return false;
  out = a->values[index];
  return true;
}
bool umessage::find(std::string_view name, std::size_t index, umessage& out) const {
  auto* a = As<ptr>(array(name));
  if (!a || index >= a->values.size()) return false;
  const umessage* m = a->values[index].get();
  // `out` is the stored message itself, so there is nothing to copy.
  if (m == &out) return true;
  if (m) {
    out = *m;
  } else {
    // A stored null pointer reads as an empty message, as in equals.
    out.clear();
  }
  return true;
}

std::int32_t umessage::get_int(std::string_view name, std::size_t index) const noexcept {
  std::int32_t v = 0;
  // 0 is returned both for a missing value and for a stored 0. Use find or has to tell them apart.
  return find(name, index, v) ? v : 0;
}
std::int64_t umessage::get_int64(std::string_view name, std::size_t index) const noexcept {
  std::int64_t v = 0;
  return find(name, index, v) ? v : 0;
}
double umessage::get_double(std::string_view name, std::size_t index) const noexcept {
  return get_double(name, index, 0.0);
}
double umessage::get_double(std::string_view name, std::size_t index,
                            double fallback) const noexcept {
  double v = 0;
  return find(name, index, v) ? v : fallback;
}
bool umessage::get_bool(std::string_view name, std::size_t index) const noexcept {
  bool v = false;
  return find(name, index, v) ? v : false;
}
ustring umessage::get_string(std::string_view name, std::size_t index) const {
  auto* a = As<ustring>(array(name));
  // A missing entry, an index past the end or a non-string entry each give an empty string.
  if (!a || index >= a->values.size()) return ustring();
  return a->values[index];
}
umessage umessage::get_message(std::string_view name, std::size_t index) const {
  umessage m;
  // A failed find leaves m empty, so a missing message reads as an empty one.
  find(name, index, m);
  return m;
}

bool umessage::has(std::string_view name, std::int32_t type, std::size_t index) const noexcept {
  const dyn_array* a = array(name);
  // type 0 matches an entry of any type.
  return a && (type == 0 || type == a->type_code) && index < a->size();
}

bool umessage::count(std::string_view name, std::size_t& n) const noexcept {
  // n is set to 0 before the lookup, so a caller sees 0 whenever the answer is false.
  n = 0;
  const dyn_array* a = array(name);
  if (!a) return false;
  n = a->size();
  return true;
}

std::vector<ustring> umessage::names() const {
  std::vector<ustring> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

// ---- removal --------------------------------------------------------------

void umessage::erase(std::string_view name) noexcept {
  bool found;
  std::size_t pos = Lower(name, found);
  if (found) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void umessage::erase(std::string_view name, std::size_t index) {
  bool found;
  std::size_t pos = Lower(name, found);
  // The check comes before erase_at, so a bad index throws with the message unchanged.
  if (!found || index >= entries_[pos].second->size())
    throw std::out_of_range("umessage::erase() : out of range");
  entries_[pos].second->erase_at(index);
  // An entry left without values is removed, so no stored entry is ever empty.
  if (entries_[pos].second->size() == 0)
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void umessage::set_what(const ustring& text) {
  // Erasing first drops an old "what" of any type. Otherwise add would append a second value, or
  // throw "incompatible type" on a non-string "what".
  erase("what");
  if (!text.empty()) add("what", text);
}

// ---- equality -------------------------------------------------------------

bool operator==(const umessage& a, const umessage& b) noexcept {
  if (&a == &b) return true;
  // Both entry vectors are sorted by name, so comparing position by position is enough. is_array
  // is never compared, so a one-value array equals a scalar holding the same value.
  if (a.entries_.size() != b.entries_.size()) return false;
  for (std::size_t i = 0; i < a.entries_.size(); ++i) {
    const auto& [an, av] = a.entries_[i];
    const auto& [bn, bv] = b.entries_[i];
    if (!(an == bn) || av->type_code != bv->type_code || av->size() != bv->size()) return false;
    if (!av->equals(*bv)) return false;
  }
  return true;
}

// ---- paths ----------------------------------------------------------------

namespace {

// name points into the path string and must not outlive it.
struct PathPiece {
  std::string_view name;
  std::size_t index = 0;
  bool is_what = false;
};

// Example: "b[2]" has open=1 and close=3, giving name "b" and index 2. "b[]" fails close >= open+2
// and "[3]" fails open > 0, so each is kept whole as the name with index 0. "b[12x]" gives index
// 12, because the digits stop at the first non-digit.
PathPiece ParsePiece(std::string_view piece) {
  PathPiece p;
  if (piece == "?") {
    p.is_what = true;
    return p;
  }
  p.name = piece;
  std::size_t open = piece.find('[');
  std::size_t close = piece.find(']');
  if (open != std::string_view::npos && close != std::string_view::npos && open > 0 &&
      close >= open + 2) {
    p.name = piece.substr(0, open);
    // Decimal digits after "[" up to the first other character; an index
    // too large for size_t keeps its largest value (it addresses nothing).
    std::size_t index = 0;
    for (std::size_t i = open + 1; i < piece.size(); ++i) {
      char c = piece[i];
      if (c < '0' || c > '9') break;
      std::size_t d = static_cast<std::size_t>(c - '0');
      // index*10 + d exceeds max exactly when index > (max - d) / 10, so the test finds overflow
      // before it happens.
      if (index > (std::numeric_limits<std::size_t>::max() - d) / 10) {
        index = std::numeric_limits<std::size_t>::max();
        break;
      }
      index = index * 10 + d;
    }
    p.index = index;
  }
  return p;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // The loop runs while start <= size so that the last piece is taken. Example: "a/b" pushes "a"
  // (start becomes 2), then "b" with slash = 3, and start = 4 ends it. "a//b/" gives "a" and "b",
  // and "" gives no pieces.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) pieces.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return pieces;
}

}  // namespace

template <typename Self, typename Holder>
bool umessage::Resolve(Self& self, std::string_view path, Holder& holder, ustring& name,
                       std::size_t& index, bool& is_what) {
  std::vector<std::string_view> pieces = SplitPath(path);
  if (pieces.empty()) return false;
  // Holder is umessage* or const umessage*, matching Self, so one body serves both resolve_path
  // overloads.
  Holder current = &self;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    PathPiece p = ParsePiece(pieces[i]);
    if (p.is_what) return false;
    ptr next;
    // Every piece but the last must name a stored message. A number, string or bool entry, a
    // missing index or a stored null pointer each end the walk with false.
    if (!current->find(p.name, p.index, next) || !next) return false;
    current = next.get();  // kept alive by its parent
  }
  // The last piece is parsed but not looked up; each caller checks that it exists.
  PathPiece last = ParsePiece(pieces.back());
  holder = current;
  // The name is copied, because last.name points into `path`.
  name = ustring(last.name);
  index = last.index;
  is_what = last.is_what;
  return true;
}

bool umessage::resolve_path(std::string_view path, umessage*& holder, ustring& name,
                            std::size_t& index, bool& is_what) {
  return Resolve(*this, path, holder, name, index, is_what);
}

bool umessage::resolve_path(std::string_view path, const umessage*& holder, ustring& name,
                            std::size_t& index, bool& is_what) const {
  return Resolve(*this, path, holder, name, index, is_what);
}

bool umessage::find_message_at_path(const umessage& message, std::string_view path, ptr& out) {
  const umessage* holder = nullptr;
  ustring name;
  std::size_t index = 0;
  bool is_what = false;
  // A final "?" is rejected, because "what" holds a string, not a message.
  if (!message.resolve_path(path, holder, name, index, is_what) || is_what) return false;
  return holder->find(name, index, out);
}

bool umessage::erase_at_path(std::string_view path) {
  umessage* holder = nullptr;
  ustring name;
  std::size_t index = 0;
  bool is_what = false;
  if (!resolve_path(path, holder, name, index, is_what)) return false;
  if (is_what) {
    // set_what with an empty text erases "what". The result is true even when there was none.
    holder->set_what(ustring());
    return true;
  }
  dyn_array* a = holder->array(name);
  // Checking here means erase(name, index) cannot throw, so a missing value gives false instead.
  if (!a || index >= a->size()) return false;
  holder->erase(name, index);
  return true;
}

bool umessage::count_at_path(std::string_view path, std::size_t& n) const {
  n = 0;
  const umessage* holder = nullptr;
  ustring name;
  std::size_t index = 0;
  bool is_what = false;
  if (!resolve_path(path, holder, name, index, is_what)) return false;
  if (is_what) {
    // n is 1 even when the message has no "what".
    n = 1;
    return true;
  }
  bool ok = holder->count(name, n);
  // When index is past the end, the result is false while n still holds the count. Example:
  // "a/b[3]" with two values in b gives n = 2 and false.
  return ok && index < n;
}

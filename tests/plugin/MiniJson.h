// A small JSON reader for the tests that read the stand-in host's state
// dump: objects, arrays, strings (with \" \\ \n \t \uXXXX below 0x80),
// numbers, booleans and null. Throws std::runtime_error on anything else.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace minijson {

// Only the fields for its kind are filled; a JSON null leaves kind at kNull and every field at its
// default.
struct Value {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Value> a;
  std::map<std::string, Value> o;

  // A missing key, or a value that is not an object, throws, so a test lookup fails loudly instead
  // of reading a default.
  const Value& operator[](const std::string& key) const {
    auto it = o.find(key);
    if (kind != kObject || it == o.end()) throw std::runtime_error("no member " + key);
    return it->second;
  }
  const Value& operator[](std::size_t i) const {
    if (kind != kArray || i >= a.size()) throw std::runtime_error("no element");
    return a[i];
  }
  // Every kind other than an array reports the member count of o, so a string or number gives 0.
  std::size_t size() const { return kind == kArray ? a.size() : o.size(); }
  // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
  long long Int() const { return static_cast<long long>(n); }
};

// Recursive descent over the text, with p_ as the single cursor that every helper advances.
class Reader {
 public:
  explicit Reader(const std::string& text) : t_(text) {}
  Value Parse() {
    Value v = Any();
    Blank();
    // Any non-blank text after the first value is an error, so "1 2" fails.
    if (p_ != t_.size()) Fail();
    return v;
  }

 private:
  [[noreturn]] void Fail() { throw std::runtime_error("bad JSON at " + std::to_string(p_)); }
  void Blank() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t'))
      ++p_;
  }
  bool Eat(char c) {
    Blank();
    if (p_ < t_.size() && t_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // Does not skip blanks itself, because Any already has. It matches a prefix, so "trueX" reads
  // true and then fails on X in the caller.
  bool Word(const char* w) {
    std::string s(w);
    if (t_.compare(p_, s.size(), s) != 0) return false;
    p_ += s.size();
    return true;
  }
  std::string String() {
    if (!Eat('"')) Fail();
    std::string out;
    while (p_ < t_.size() && t_[p_] != '"') {
      char c = t_[p_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= t_.size()) Fail();
      char e = t_[p_++];
      if (e == 'n')
        out += '\n';
      else if (e == 't')
        out += '\t';
      else if (e == 'u') {
        if (p_ + 4 > t_.size()) Fail();
        // strtol stops at the first non-hex character, yet the cursor still moves four places.
        long v = std::strtol(t_.substr(p_, 4).c_str(), nullptr, 16);
        if (v >= 0x80) Fail();
        out += static_cast<char>(v);
        p_ += 4;
      } else
        out += e;
    }
    // A string with no closing quote fails here.
    if (p_ >= t_.size()) Fail();
    ++p_;
    return out;
  }
  Value Any() {
    Value v;
    Blank();
    if (p_ >= t_.size()) Fail();
    char c = t_[p_];
    if (c == '{') {
      ++p_;
      v.kind = Value::kObject;
      if (Eat('}')) return v;
      do {
        Blank();
        std::string k = String();
        if (!Eat(':')) Fail();
        // A duplicate key overwrites the earlier value.
        v.o[k] = Any();
      } while (Eat(','));
      if (!Eat('}')) Fail();
    } else if (c == '[') {
      ++p_;
      v.kind = Value::kArray;
      if (Eat(']')) return v;
      do v.a.push_back(Any());
      while (Eat(','));
      if (!Eat(']')) Fail();
    } else if (c == '"') {
      v.kind = Value::kString;
      v.s = String();
    } else if (Word("true")) {
      v.kind = Value::kBool;
      v.b = true;
    } else if (Word("false")) {
      v.kind = Value::kBool;
    } else if (Word("null")) {
    } else {
      char* end = nullptr;
      v.kind = Value::kNumber;
      // strtod accepts more than JSON numbers, for example a leading + or inf, and all of them are
      // read as kNumber.
      v.n = std::strtod(t_.c_str() + p_, &end);
      if (end == t_.c_str() + p_) Fail();
      p_ = static_cast<std::size_t>(end - t_.c_str());
    }
    return v;
  }

  // Only a reference is held, so the text must outlive the Reader; the free Parse below uses it
  // only within one call.
  const std::string& t_;
  std::size_t p_ = 0;
};

inline Value Parse(const std::string& text) { return Reader(text).Parse(); }

}  // namespace minijson

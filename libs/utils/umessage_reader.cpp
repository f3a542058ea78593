// umessage text reader: JSONParser and umessage::read.
//
// Mapping: objects become nested messages, strings strings, true / false
// bools, numbers without "." or exponent 32-bit ints (a value outside the
// 32-bit range is clamped to its nearest end, as ustring::to_int does), other
// numbers doubles (as C's strtod: overflow gives an infinity). An array
// becomes one entry marked as an array; its first element fixes the kind, and
// only integers followed by reals mix (the entry then holds doubles). An
// empty array and a null member add nothing. A name used twice in one object,
// a null or array inside an array, and a message nested more than
// umessage::kMaxDepth levels below the top one are errors.
#include "utils/umessage_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "utils/Log.h"
#include "utils/umessage.h"

namespace tsu {

namespace {
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

bool JSONParser::NextToken(Token& token) {
  char c;
  for (;;) {
    if (!GetNonSpace(c)) return false;
    if (c != '/') break;
    char d;
    if (!GetChar(d)) return false;
    if (d == '/') {
      // Line comment: up to, not including, the line break.
      while (GetChar(d)) {
        if (d == '\r' || d == '\n') break;
      }
    } else if (d == '*') {
      // Block comment: up to and including the next "*/".
      char prev = 0;
      while (GetChar(d)) {
        if (prev == '*' && d == '/') break;
        prev = d;
      }
    } else {
      PushBack(d);  // a lone "/" is dropped
    }
  }
  token.valid = true;
  switch (c) {
    case '{':
      token.type = JSON_ObjectStart;
      return true;
    case '}':
      token.type = JSON_ObjectEnd;
      return true;
    case '[':
      token.type = JSON_ArrayStart;
      return true;
    case ']':
      token.type = JSON_ArrayEnd;
      return true;
    case ',':
      token.type = JSON_Separator;
      return true;
    case ':':
      token.type = JSON_NameSeparator;
      return true;
    case '"':
      token.text.clear();
      ReadQuotedRest(token.text);
      token.type = JSON_String;
      return true;
    case '\0':
      ParseError();  // never a token, and it cannot be pushed back
    default:
      break;
  }
  if (IsLetter(c)) {
    ustring& word = token.text;
    word.push_back(c);
    while (GetChar(c)) {
      if (!IsLetter(c)) {
        PushBack(c);
        break;
      }
      word.push_back(c);
      if (word.size() > 5) ParseError();
    }
    if (word == "true") {
      token.type = JSON_True;
    } else if (word == "false") {
      token.type = JSON_False;
    } else if (word == "null") {
      token.type = JSON_Null;
    } else {
      ParseError();
    }
    return true;
  }
  PushBack(c);
  bool isReal = false;
  if (!ReadNumber(token.text, isReal)) ParseError();
  token.type = isReal ? JSON_Real : JSON_Integer;
  return true;
}

namespace {

using Token = JSONParser::Token;

void ReadObject(JSONParser& parser, umessage& m, int depth);

void CheckDepth(const JSONParser& parser, int depth) {
  if (depth > umessage::kMaxDepth) {
    throw std::runtime_error(
        (ustring("nesting too deep in json at line ") +
         ustring::format("%llu", static_cast<unsigned long long>(parser.Line())))
            .str());
  }
}

umessage::ptr ReadNested(JSONParser& parser, int depth) {
  CheckDepth(parser, depth);
  auto nested = umessage_details::make_message();
  ReadObject(parser, *nested, depth);
  return nested;
}

void ReadArray(JSONParser& parser, umessage& m, std::string_view name, int depth) {
  enum Kind { kNone, kMessage, kBool, kString, kInt, kReal };
  Kind kind = kNone;
  auto fix = [&](Kind k) {
    if (kind != kNone && kind != k) parser.ParseError();
    kind = k;
  };
  parser.ExpectToken(JSON_ArrayStart);
  Token t;
  for (;;) {
    if (!parser.GetToken(t)) parser.ParseError();
    switch (t.type) {
      case JSON_ArrayEnd:
        return;
      case JSON_ObjectStart: {
        fix(kMessage);
        parser.PushBackToken(t);
        // A new message of its own, so storing the pointer is as good as
        // storing a copy.
        m.add(name, ReadNested(parser, depth + 1));
        m.array(name)->is_array = true;
        break;
      }
      case JSON_True:
      case JSON_False:
        fix(kBool);
        m.add_array(name, t.type == JSON_True);
        break;
      case JSON_String:
        fix(kString);
        m.add_array(name, t.text);
        break;
      case JSON_Integer:
        if (kind == kReal) {
          m.add_array(name, static_cast<double>(t.text.to_int()));
        } else {
          fix(kInt);
          m.add_array(name, static_cast<std::int32_t>(t.text.to_int()));
        }
        break;
      case JSON_Real:
        if (kind == kInt) {
          // The integers so far become doubles.
          std::size_t n = 0;
          m.count(name, n);
          std::vector<double> values(n);
          for (std::size_t i = 0; i < n; ++i) values[i] = m.get_double(name, i);
          m.erase(name);
          for (double v : values) m.add_array(name, v);
          kind = kReal;
        }
        fix(kReal);
        m.add_array(name, t.text.to_double());
        break;
      default:
        parser.ParseError();
    }
    parser.AcceptToken(JSON_Separator);
  }
}

// Whether m has an entry `name`; names usually arrive in order, and a name
// after the last entry's needs no search.
bool HasName(const umessage& m, std::string_view name) {
  const auto& entries = m.entries();
  if (entries.empty()) return false;
  std::string_view last = entries.back().first;
  std::size_t n = std::min(last.size(), name.size());
  int c = n ? std::memcmp(last.data(), name.data(), n) : 0;
  if (c < 0 || (c == 0 && last.size() < name.size())) return false;
  return m.has(name);
}

void ReadObject(JSONParser& parser, umessage& m, int depth) {
  parser.ExpectToken(JSON_ObjectStart);
  Token t;
  Token name;
  for (;;) {
    if (!parser.GetToken(name)) parser.ParseError();
    if (name.type == JSON_ObjectEnd) return;
    if (name.type != JSON_String || HasName(m, name.text)) parser.ParseError();
    parser.ExpectToken(JSON_NameSeparator);
    if (!parser.GetToken(t)) parser.ParseError();
    switch (t.type) {
      case JSON_ObjectStart:
        parser.PushBackToken(t);
        m.add(name.text, ReadNested(parser, depth + 1));
        break;
      case JSON_ArrayStart:
        parser.PushBackToken(t);
        ReadArray(parser, m, name.text, depth);
        break;
      case JSON_True:
      case JSON_False:
        m.add(name.text, t.type == JSON_True);
        break;
      case JSON_Null:
        break;
      case JSON_String:
        m.add(name.text, std::move(t.text));
        break;
      case JSON_Integer:
        m.add(name.text, static_cast<std::int32_t>(t.text.to_int()));
        break;
      case JSON_Real:
        m.add(name.text, t.text.to_double());
        break;
      default:
        parser.ParseError();
    }
    parser.AcceptToken(JSON_Separator);
  }
}

}  // namespace
}  // namespace tsu

bool umessage::read(std::istream& in) {
  clear();
  try {
    tsu::JSONParser parser(in);
    tsu::Token first;
    if (!parser.GetToken(first) || first.type != tsu::JSON_ObjectStart) parser.ParseError();
    parser.PushBackToken(first);
    tsu::ReadObject(parser, *this, 0);
    return true;
  } catch (const std::exception& e) {
    TSLOGF(tsu::kLogError, "umessage::read") << e.what();
    return false;
  }
}

// umessage text reader: JSONParser, the reference reader on it, and
// umessage::read (which reads with the scanner, umessage_scanner.cpp).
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

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "utils/Log.h"
#include "utils/umessage.h"
#include "utils/umessage_collector.h"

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
using umessage_details::entry_collector;
using umessage_details::one_value;
using umessage_details::push_element;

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

void ReadArray(JSONParser& parser, entry_collector& entries, std::string_view name, int depth) {
  enum Kind { kNone, kMessage, kBool, kString, kInt, kReal };
  Kind kind = kNone;
  auto fix = [&](Kind k) {
    if (kind != kNone && kind != k) parser.ParseError();
    kind = k;
  };
  std::size_t pos = entry_collector::npos;  // the entry, from the first element on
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
        push_element(entries, name, pos, ReadNested(parser, depth + 1));
        break;
      }
      case JSON_True:
      case JSON_False:
        fix(kBool);
        push_element(entries, name, pos, t.type == JSON_True);
        break;
      case JSON_String:
        fix(kString);
        push_element(entries, name, pos, t.text);
        break;
      case JSON_Integer:
        if (kind == kReal) {
          push_element(entries, name, pos, static_cast<double>(t.text.to_int()));
        } else {
          fix(kInt);
          push_element(entries, name, pos, static_cast<std::int32_t>(t.text.to_int()));
        }
        break;
      case JSON_Real:
        if (kind == kInt) {
          // The integers so far become doubles.
          umessage_details::ints_become_doubles(entries, pos);
          kind = kReal;
        }
        fix(kReal);
        push_element(entries, name, pos, t.text.to_double());
        break;
      default:
        parser.ParseError();
    }
    parser.AcceptToken(JSON_Separator);
  }
}

void ReadMembers(JSONParser& parser, entry_collector& entries, int depth) {
  Token t;
  Token name;
  for (;;) {
    if (!parser.GetToken(name)) parser.ParseError();
    if (name.type == JSON_ObjectEnd) return;
    if (name.type != JSON_String || entries.taken(name.text, [&] { return parser.Line(); }))
      parser.ParseError();
    parser.ExpectToken(JSON_NameSeparator);
    if (!parser.GetToken(t)) parser.ParseError();
    switch (t.type) {
      case JSON_ObjectStart:
        parser.PushBackToken(t);
        entries.append(name.text, one_value(ReadNested(parser, depth + 1)));
        break;
      case JSON_ArrayStart:
        parser.PushBackToken(t);
        ReadArray(parser, entries, name.text, depth);
        break;
      case JSON_True:
      case JSON_False:
        entries.append(name.text, one_value(t.type == JSON_True));
        break;
      case JSON_Null:
        break;
      case JSON_String:
        entries.append(name.text, one_value(std::move(t.text)));
        break;
      case JSON_Integer:
        entries.append(name.text, one_value(static_cast<std::int32_t>(t.text.to_int())));
        break;
      case JSON_Real:
        entries.append(name.text, one_value(t.text.to_double()));
        break;
      default:
        parser.ParseError();
    }
    parser.AcceptToken(JSON_Separator);
  }
}

// The error of a name used twice, as the parser reports it at `line`.
[[noreturn]] void RepeatedName(const JSONParser& parser, std::uint64_t line) {
  throw std::runtime_error((ustring("unexpected element in ") +
                            (parser.Name().empty() ? ustring("stream") : parser.Name()) +
                            " at line " +
                            ustring::format("%llu", static_cast<unsigned long long>(line)))
                               .str());
}

// Members are collected in the order they come and sorted once at the end.
// After an error the members read before it still go to the message; a name
// used twice that the collector finds only then came before the error, so it
// is the error reported.
void ReadObject(JSONParser& parser, umessage& m, int depth) {
  parser.ExpectToken(JSON_ObjectStart);
  entry_collector entries(entry_collector::repeats::rejected);
  try {
    ReadMembers(parser, entries, depth);
  } catch (...) {
    if (std::uint64_t line = entries.finish(m)) RepeatedName(parser, line);
    throw;
  }
  if (std::uint64_t line = entries.finish(m)) RepeatedName(parser, line);
}

}  // namespace

void text_reader::read_reference(umessage& m, std::istream& in) {
  m.clear();
  JSONParser parser(in);
  Token first;
  if (!parser.GetToken(first) || first.type != JSON_ObjectStart) parser.ParseError();
  parser.PushBackToken(first);
  ReadObject(parser, m, 0);
}

}  // namespace tsu

bool tsu::read_message(umessage& m, std::string_view bytes) {
  try {
    text_reader::read_scanned(m, bytes);
    return true;
  } catch (const std::exception& e) {
    TSLOGF(tsu::kLogError, "umessage::read") << e.what();
    return false;
  }
}

bool umessage::read(std::istream& in) {
  try {
    tsu::text_reader::read_scanned(*this, in);
    return true;
  } catch (const std::exception& e) {
    TSLOGF(tsu::kLogError, "umessage::read") << e.what();
    return false;
  }
}

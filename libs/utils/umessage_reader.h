// The tokenizer of the umessage text form, on the text stream parser.
//
// JSONParser (parser name "json") yields the tokens of JSON_Token. White space
// and comments are skipped between tokens: "//" to the end of the line, and
// "/*" up to and including the next "*/" (reading resumes with the character
// after it); a "/" followed by anything else is dropped. Strings are the
// parser's quoted strings (no \u escapes; adjacent strings are joined);
// numbers are the parser's numbers, an integer token when they have neither
// "." nor an exponent. A run of ASCII letters must be true, false or null.
// Anything else raises the parse error "unexpected element in json at line N".
//
// umessage::read reads with the scanner (umessage_scanner.cpp), which takes
// the input's characters from memory and gives exactly what JSONParser's
// tokens give: the same message, the same partial message after an error and
// the same error texts and line numbers. read_reference, the reader on
// JSONParser, is kept as the definition the scanner is checked against.
#pragma once

#include <cstdint>
#include <istream>
#include <string_view>

#include "utils/UAbstractParser.h"

class umessage;

namespace tsu {

enum JSON_Token : std::int32_t {
  JSON_ObjectStart = 0,    // {
  JSON_ObjectEnd = 1,      // }
  JSON_ArrayStart = 2,     // [
  JSON_ArrayEnd = 3,       // ]
  JSON_Separator = 4,      // ,
  JSON_NameSeparator = 5,  // :
  JSON_True = 6,
  JSON_False = 7,
  JSON_Null = 8,
  JSON_String = 9,    // text: the decoded string
  JSON_Integer = 10,  // text: the number as read
  JSON_Real = 11,     // text: the number as read
};

class JSONParser : public UAbstractParser<JSON_Token> {
 public:
  explicit JSONParser(std::istream& stream) : UAbstractParser(stream, "json") {}

 protected:
  bool NextToken(Token& token) override;
};

// umessage::read from bytes in memory: the same result, log and errors as
// reading them from a stream.
bool read_message(umessage& m, std::string_view bytes);

namespace text_reader {

// The readers behind umessage::read. Each clears `m`, then reads the object;
// on failure it throws (std::runtime_error "invalid stream", "unexpected
// element in json at line N", "nesting too deep in json at line N", or an
// add error of the message) and `m` keeps the members read before it.
// From a stream, the scanner reads all of the stream's bytes (in large blocks)
// before it scans them.
void read_scanned(umessage& m, std::istream& in);
void read_scanned(umessage& m, std::string_view bytes);
// The reader on JSONParser, one character at a time.
void read_reference(umessage& m, std::istream& in);

}  // namespace text_reader
}  // namespace tsu

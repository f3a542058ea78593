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
// umessage::read (umessage_reader.cpp) builds a message from these tokens.
#pragma once

#include <cstdint>
#include <istream>

#include "utils/UAbstractParser.h"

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

}  // namespace tsu

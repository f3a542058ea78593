// Drives the text stream parser over arbitrary bytes: encoding detection,
// quoted strings, numbers, line comments and line tokens. Only the documented
// parse error may escape.
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "utils/UAbstractParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream in(bytes);
    tsu::UAbstractParserBase p(in, "fuzz");
    ustring text;
    bool isReal = false;
    char c;
    // Each round consumes at least one character, so the loop ends.
    while (true) {
      if (p.ReadQuotedString(text) || p.ReadNumber(text, isReal)) continue;
      if (!p.GetNonSpace(c)) break;
      if (c == '/') p.SkipLineComment();
    }
  }
  {
    std::istringstream in(bytes);
    tsu::ULineParser p(in);
    tsu::ULineParser::Token t;
    while (p.GetToken(t)) {
    }
  }
  return 0;
}

// tessaline msg: conversions between the forms and the command contract
// (exit status, empty stdout and the "tessaline: " line on failure).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Programs.h"
#include "support/TestSupport.h"

namespace {

using tstest::LastLine;
using tstest::Outcome;
using tstest::Tessaline;

TEST(TessalineMsg, ConvertsBetweenForms) {
  tstest::TempDir dir;
  // "msg flatten" turns the text form read from stdin into the flat form. The expected value is
  // built with an explicit length of 18 because it holds a zero byte, and a plain literal would
  // end at that byte.
  Outcome flat = Tessaline(dir, "msg flatten", "{ \"what\" : \"ping\" }");
  ASSERT_EQ(flat.status, 0) << flat.err;
  EXPECT_EQ(flat.out, std::string("\x04\x02\x04ping\x04what\x01\x02\x04\x00\x01\x01", 18));

  // The flat output of the first step is fed back through stdin, named by "-", and comes out as
  // compact text with a trailing newline.
  Outcome text = Tessaline(dir, "msg text -", flat.out);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "{\"what\":\"ping\"}\n");

  // pretty takes the flat form too, and an object this short stays on one line.
  Outcome pretty_flat = Tessaline(dir, "msg pretty", flat.out);
  EXPECT_EQ(pretty_flat.out, "{ \"what\": \"ping\" }\n");
  auto file = dir.path() / "m.json";
  tstest::WriteFile(file, "{\"b\":[1,2],\"a\":{\"x\":\"a long string value here\"}}");
  // Read from a file named on the command line: keys come out sorted ("a" before "b"), and only
  // the outer object is split over lines.
  Outcome pretty_text = Tessaline(dir, {"msg", "pretty", tstest::SystemPath(file)}, "");
  ASSERT_EQ(pretty_text.status, 0) << pretty_text.err;
  EXPECT_EQ(pretty_text.out,
            "{\n  \"a\": { \"x\": \"a long string value here\" },\n  \"b\": [ 1, 2 ]\n}\n");
}

TEST(TessalineMsg, FailuresFollowTheContract) {
  tstest::TempDir dir;
  struct Case {
    const char* args;
    std::string input;
    int status;
  };
  // Bad input and unreadable files give status 1, while usage errors give 2; either way stdout
  // stays empty. "msg text" expects the flat form, so text such as "{}" fails.
  for (const Case& c : {
           Case{"msg flatten", "{\"a\":", 1},
           Case{"msg flatten", "[]", 1},
           Case{"msg text", "{}", 1},
           Case{"msg text", std::string("\x04\x01\x05", 3), 1},
           Case{"msg pretty", std::string("\x04\x00\x01", 3), 1},
           Case{"msg text /nonexistent/file", "", 1},
           Case{"msg", "", 2},
           Case{"msg frobnicate", "", 2},
           Case{"msg text a b", "", 2},
       }) {
    Outcome r = Tessaline(dir, c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    if (c.status == 1) {
      EXPECT_TRUE(LastLine(r.err).starts_with("tessaline: ")) << c.args << ": " << r.err;
    } else {
      // Usage failures need the prefix and "usage:" only somewhere in stderr, not on its last
      // line.
      EXPECT_NE(r.err.find("tessaline: "), std::string::npos) << c.args;
      EXPECT_NE(r.err.find("usage:"), std::string::npos) << c.args;
    }
  }
}

}  // namespace

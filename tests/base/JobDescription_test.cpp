// The job description's checker and reader on what only a message built in
// code or received in flat form can hold (the text form cannot write these
// values), and the place the reader names in its errors.
#include "Base/JobDescription.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/umessage.h"

namespace {

TEST(CheckJobDescription, RefusesNumbersTheJobCannotHold) {
  umessage description;
  description.add("np", std::int64_t{5000000000});
  description.add("cp", std::int64_t{-7});  // an int64 in range is fine
  description.add("trimWidth", std::numeric_limits<double>::quiet_NaN());
  description.add("bleedV", -0.0);
  auto destination = std::make_shared<umessage>();
  destination->add("depth", -std::numeric_limits<double>::infinity());
  auto group = std::make_shared<umessage>();
  group->add("destinations", destination);
  description.add("groups", group);

  const JobDescriptionCheck check = CheckJobDescription(description);
  EXPECT_EQ(
      check.errors,
      (std::vector<std::string>{
          "groups.destinations.depth: a size of 0 or more expected, not -inf",
          "np: an integer from -2147483648 to 2147483647 expected, not the integer 5000000000",
          "trimWidth: a size of 0 or more expected, not nan"}));
  EXPECT_TRUE(check.warnings.empty());
}

TEST(JobFromDescription, NamesThePlaceOfAWrongValue) {
  std::istringstream in(R"({"groups": [{}, {"destinations": [{}, {"width": "wide"}]}]})");
  umessage description;
  ASSERT_TRUE(description.read(in));
  BJobFile job;
  try {
    JobFromDescription(description, job);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "groups[1].destinations[1].width: a number expected");
  }
}

}  // namespace

// The job description: a job as a message in text form, for people and tools.
//
// A description's keys are the job's member names; an absent key keeps the
// job's default.
//   scalars      "jobId" text, "jobStyle" int, "documentName" "sn" "ln" text,
//                "np" "cp" "lc" int, "bleedH" "bleedV" "trimWidth"
//                "trimDepth" number, "se" "cz" bool, "tf" "fs" "pd" "pi"
//                text (paths: a text that is not an absolute path becomes
//                empty)
//   rectangles   "bleedBox" "trimBox" "typeArea": [x, y, width, height];
//                absent = the null rectangle
//   "groups"     [{"selected" bool, "gd" bool, "destinations": [...]}]
//   destination  "identifier" text, "columns" "style" int, "width" "depth"
//                "bleedLeft" "bleedRight" "bleedTop" "bleedBottom"
//                "typeIndentLeft" "typeIndentRight" "typeIndentTop"
//                "typeIndentBottom" number, "CC" "RC" "R1" "NC" "N1" "SC" "S1"
//                "namedSize" "colourName" "mlkey" text, "exported" "readOnly"
//                bool, "userFields": [{"key" "format" "title" "value" text,
//                "readOnly" bool}]
//   "pageRanges" [{"source" text, "first" "count" "kind" int}]
//   "absolutePageRanges" [{"first" "count" int}]
//   "exportedDestinations" [{"id" int, "pages": [{"first" "count" int}]}]
// and, on the desktop application's side only, "definitions" (the check
// definitions message) and "checkSettings" (a "settings" message or a
// ticket), which travel in the stream as "Dp" and "SR".
//
// Sizes are in points (1/72 inch). A description checked by
// CheckJobDescription (below) before it is used fails early and says where.
//
// Describing a job gives every scalar always, a rectangle only when it is
// set and a list only when it is not empty (the text form has no empty
// arrays); "checkSettings" as the settings the job loaded ({"settings":
// [...]}, absent when none) and "definitions" as the definitions message in
// force (absent when empty).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Base/BJobFile.h"
#include "utils/umessage.h"

// What is wrong with a description, without building a job. Each problem is
// one line "PLACE: what", PLACE being the key's path from the top of the
// description: keys joined by ".", list items by "[i]" (zero-based; a key
// holding a single object, not a list, takes no index). For example
//   groups[0].destinations[1].widht: unknown key (did you mean "width"?)
//   np: an integer expected, not the text "two"
//   trimBox[2]: a width of 0 or more expected, not -200
//
// Errors (the description must be refused):
//   - a key not listed above, at any level of the job's own keys
//   - a value of the wrong type or with the wrong number of values (a list
//     of objects may also be given as one object, as JobFromDescription
//     reads it; an integer must fit in 32 bits)
//   - a negative size: "bleedH", "bleedV", "trimWidth", "trimDepth"; a
//     destination's "width", "depth", "bleedLeft", "bleedRight", "bleedTop",
//     "bleedBottom", "typeIndentLeft", "typeIndentRight", "typeIndentTop",
//     "typeIndentBottom"; the width and height (entries 2 and 3) of
//     "bleedBox", "trimBox" and "typeArea"
//   - "definitions" or "checkSettings" that is not one object
// Warnings (the description is usable): a check name outside the check
// vocabulary (tsd::IsKnownCheckIdentifier) where the desktop side's
// messages name a check. The job keeps checks it does not know, and nothing
// acts on them, so a misspelt name would otherwise pass unnoticed. Names are
// looked at in
//   - the keys of "definitions"
//   - "problem" (a text) of each entry of "checkSettings.settings"
//   - a ticket given as "checkSettings": the keys of "checks" in the
//     ticket's "qcs", in each destination's "qcs", and in their nested
//     "restrictions" at any depth ("all" is a name every profile may use)
// The other keys inside "definitions" and "checkSettings" belong to the
// desktop application's messages and are not checked.
//
// A caller refuses the description when `errors` is not empty and shows the
// warnings either way (tessaline job write: exit 1 naming every error; the
// stand-in desktop application can refuse a bad job at start).
struct JobDescriptionCheck {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};
JobDescriptionCheck CheckJobDescription(const umessage& description);

// Fills the job from a description: every member exactly as given (R1, N1
// and S1 after RC, NC and SC). A value of the wrong kind throws
// std::invalid_argument naming the key and its place ("groups[0].
// destinations[1].width: a number expected"); unknown keys and negative
// sizes are not looked at (CheckJobDescription finds them).
void JobFromDescription(const umessage& description, BJobFile& job);

// The desktop side of a description: "definitions" and "checkSettings"
// (null when absent). Throws std::invalid_argument when either is not a
// message.
struct JobDescriptionMessages {
  std::shared_ptr<const umessage> definitions;
  std::shared_ptr<const umessage> checkSettings;
};
JobDescriptionMessages DescriptionMessages(const umessage& description);

// The "JOB5" stream of a description, as the desktop application sends it:
// the job written with `flags`, with "Dp" and "SR" when the description has
// "definitions" and "checkSettings".
std::string JobStreamFromDescription(const umessage& description, std::int32_t flags);

// The description of a job (see above).
umessage DescribeJob(const BJobFile& job);

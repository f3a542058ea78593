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

#include "Base/BJobFile.h"
#include "utils/umessage.h"

// Fills the job from a description: every member exactly as given (R1, N1
// and S1 after RC, NC and SC). A value of the wrong kind throws
// std::invalid_argument naming the key; unknown keys are ignored.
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

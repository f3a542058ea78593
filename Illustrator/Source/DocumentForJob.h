// A document for a job: a new document of the job's bleed-box size, or the
// current document, with the job stored in it (DocumentSlug.h) and fitted to
// it: the per-side bleeds and the trim size recorded in the stored job, the
// plug-in's earlier guides removed, guide rectangles drawn for the type area
// and the trim box (centred on artboard 0, or on the page on hosts before
// major version 14), and, when asked, artboard 0 resized to the bleed box
// (hosts of major version 15 and later; version 14 draws a bleed-size guide
// instead).
//
// Guides the plug-in draws carry the boolean art-dictionary entry
// kJobGuideKey (trim-box guides also kTrimGuideKey); that entry is how the
// plug-in finds its own guides again, also in documents saved earlier.
//
// The received-job handlers and AdjustDocumentToJob are declared in
// Operations.h. A guide path that cannot be selected and a guide action that
// fails are logged ("ILLE " and the code, at DEBUG), a new document the host
// refuses as "New document failed "; other host failures are ignored. A
// failing guide does not stop the next one.
#pragma once

#include "HostSuites.h"

class BJobFile;
namespace tsu {
class LogRecord;
}

inline constexpr char kJobGuideKey[] = "DA127AE0-01B3-42C6-BADB-8D6C6E488FC8";
inline constexpr char kTrimGuideKey[] = "DA949A67-1B85-4922-B775-511D1A0504E6";

// The sizes of a job's boxes in points, after ComputeBoxes.
struct JobSizes {
  double trimWidth = 0, trimHeight = 0;
  double bleedWidth = 0, bleedHeight = 0;
  double typeWidth = 0, typeHeight = 0;
};

// Runs ComputeBoxes and measures the trim box, the bleed box and the type
// area; true when the trim width and height are both non-zero.
bool GetJobSizes(BJobFile& job, JobSizes& sizes);

// Appends the six sizes to a log record, separated by ",": trim width and
// height, bleed width and height, type width and height.
tsu::LogRecord& operator<<(tsu::LogRecord& record, const JobSizes& sizes);

// Creates a document of `width` by `height` points, which the host makes
// current; the new document, or null when the host refused.
HostDocument NewDoc(const HostDocumentListSuite* documentList, double width, double height);

// Disposes of every art object of the current document marked kJobGuideKey.
void RemoveJobGuides();

// Draws a rectangle path at (x, y) of the given size, marks it as the
// plug-in's guide (and as a trim guide when `trimGuide`), turns it into a
// guide and locks it. False when the path cannot be made or selected, or the
// action fails.
bool MakeGuides(const HostPathSuite* paths, double x, double y, double width, double height,
                bool trimGuide);

// A closed rectangle path with corners (x, y), (x + width, y),
// (x + width, y + height), (x, y + height); null when the path cannot be
// created.
HostArt NewRectanglePath(const HostPathSuite* paths, double x, double y, double width,
                         double height);

// Plays the host action `name` without a dialog and without parameters.
bool DoAction(const char* name);

/*
 * Fits documents to jobs received from the desktop application. A new-details reply makes a
 * bleed-sized new document, an apply request uses the current document, and both store the job and
 * call AdjustDocumentToJob. AdjustDocumentToJob re-reads the stored job and records its bleeds and
 * trim size. With guides, it first removes the old marked guides and then draws new ones through
 * GuidesOnArtboard or GuidesOnPage. Each guide is a rectangle path from NewRectanglePath that
 * MakeGuides marks in its art dictionary, selects, turns into a guide by a host action and locks;
 * RemoveJobGuides finds the guides again by that mark.
 */
#include "DocumentForJob.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <istream>

#include "Base/BJobFile.h"
#include "DocumentSlug.h"
#include "HostCalls.h"
#include "Operations.h"
#include "utils/Log.h"

namespace {

// Where a guide rectangle of the given size goes: centred on the reference
// rectangle (artboard 0, or the page).
using Placement = std::function<tsu::Point2D(double width, double height)>;

// Draws the plug-in's guide for a box of the given size, centred by `place`.
void DrawGuide(const HostPathSuite* paths, const Placement& place, double width, double height,
               bool trimGuide) {
  // place gives the corner with the smallest coordinates, since the rectangle runs from (x, y) to
  // (x + width, y + height).
  tsu::Point2D at = place(width, height);
  MakeGuides(paths, at.x, at.y, width, height, trimGuide);
}

// The type-area and trim guides, centred by `place`.
void DrawBoxGuides(const HostPathSuite* paths, const JobSizes& sizes, const Placement& place) {
  // A type area of 0 by 0 draws nothing; one non-zero side is enough to draw it.
  if (sizes.typeWidth != 0 || sizes.typeHeight != 0) {
    DrawGuide(paths, place, sizes.typeWidth, sizes.typeHeight, false);
  }
  // A job whose bleed box equals its trim box gets no trim guide.
  if (sizes.bleedWidth != sizes.trimWidth || sizes.bleedHeight != sizes.trimHeight) {
    DrawGuide(paths, place, sizes.trimWidth, sizes.trimHeight, true);
  }
}

void DrawBleedGuide(const HostPathSuite* paths, const JobSizes& sizes, const Placement& place) {
  DrawGuide(paths, place, sizes.bleedWidth, sizes.bleedHeight, false);
}

// Hosts of major version 14 and later: guides centred on artboard 0, which
// is resized to the bleed box when asked (version 15 and later; version 14
// draws a bleed-size guide instead).
void GuidesOnArtboard(const HostSuites& suites, const HostPathSuite* paths, const JobSizes& sizes,
                      bool resizeArtboard, std::int32_t major) {
  const HostArtboardSuite* boards = suites.artboard;
  hostcalls::ArtboardListRef list(boards);
  hostcalls::ArtboardPropsRef props(boards);
  HostRealRect board{};
  HostErr err = boards->GetArtboardList(list.out());
  if (err == kHostNoErr) err = boards->GetArtboardProperties(list.get(), 0, props.out());
  if (err == kHostNoErr) err = boards->GetPosition(props.get(), &board);
  if (err != kHostNoErr) return;  // no artboard to centre on: nothing is drawn
  // fabs keeps the width and height positive whichever way the rectangle's edges are ordered.
  const double boardWidth = std::fabs(board.right - board.left);
  const double boardHeight = std::fabs(board.top - board.bottom);
  // For example, a 612 by 792 board at left 0, bottom 0 and a 595 by 842 box give the corner (8.5,
  // -25), so a box larger than the board extends evenly past both edges.
  Placement place = [&](double width, double height) {
    return tsu::Point2D{board.left + (boardWidth - width) / 2,
                        board.bottom + (boardHeight - height) / 2};
  };
  DrawBoxGuides(paths, sizes, place);
  if (!resizeArtboard) return;
  // From version 15 the artboard itself takes the bleed size with the same centre, and Update
  // writes the changed properties back to artboard 0.
  if (major >= 15) {
    HostRealRect fitted{};
    fitted.left = board.left + (boardWidth - sizes.bleedWidth) / 2;
    fitted.bottom = board.bottom + (boardHeight - sizes.bleedHeight) / 2;
    fitted.top = fitted.bottom + sizes.bleedHeight;
    fitted.right = fitted.left + sizes.bleedWidth;
    if (boards->SetPosition(props.get(), &fitted) == kHostNoErr) {
      boards->Update(list.get(), 0, props.get());
    }
  } else {
    DrawBleedGuide(paths, sizes, place);
  }
}

// Hosts before major version 14: guides centred on the page, and always the
// bleed-size guide (there is no artboard to resize).
void GuidesOnPage(const HostSuites& suites, HostDocument document, const HostPathSuite* paths,
                  const JobSizes& sizes) {
  HostRealPoint page{};
  // The page is taken to run from the origin to (page.h, page.v); a failed size query draws
  // nothing.
  if (suites.document->GetPageSize(document, &page) != kHostNoErr) return;
  Placement place = [&](double width, double height) {
    return tsu::Point2D{(page.h - width) / 2, (page.v - height) / 2};
  };
  DrawBoxGuides(paths, sizes, place);
  DrawBleedGuide(paths, sizes, place);
}

// Stores the job in the current document, when there is one, and fits the
// document to it.
void StoreInCurrentDocument(const HostBasicSuite* basic, BJobFile& job, bool withGuides) {
  if (HostDocument document = hostcalls::CurrentDocument(hostcalls::Held())) {
    PutIntoDocumentSLUG(job, document);
    AdjustDocumentToJob(basic, withGuides, false);
  }
}

}  // namespace

bool GetJobSizes(BJobFile& job, JobSizes& sizes) {
  // ComputeBoxes runs before any box is read; fabs makes the sizes independent of the boxes' sign.
  job.ComputeBoxes();
  sizes.trimWidth = std::fabs(job.trimBox().size.width);
  sizes.trimHeight = std::fabs(job.trimBox().size.height);
  sizes.bleedWidth = std::fabs(job.bleedBox().size.width);
  sizes.bleedHeight = std::fabs(job.bleedBox().size.height);
  sizes.typeWidth = std::fabs(job.typeArea().size.width);
  sizes.typeHeight = std::fabs(job.typeArea().size.height);
  // HandleNewDetailsReply makes no document on false; AdjustDocumentToJob skips the fitting but
  // still stores the job back.
  return sizes.trimWidth != 0 && sizes.trimHeight != 0;
}

tsu::LogRecord& operator<<(tsu::LogRecord& record, const JobSizes& sizes) {
  return record << sizes.trimWidth << "," << sizes.trimHeight << "," << sizes.bleedWidth << ","
                << sizes.bleedHeight << "," << sizes.typeWidth << "," << sizes.typeHeight;
}

void HandleNewDetailsReply(const HostBasicSuite* basic, std::istream& in, BJobFile& job) {
  // The job is read before any document is made, so if reading throws, no document is created.
  job.Deserialise(in, kJobDetails);
  JobSizes sizes;
  if (!GetJobSizes(job, sizes)) return;
  TSLOG(tsu::kLogDebug) << "new details " << sizes;

  SuiteGuard<HostDocumentListSuite> documents(basic, kHostDocumentListSuite,
                                              kHostDocumentListSuiteVersion);
  if (!documents.ok()) return;
  // Only the document just made gets the job: when the host refused to make
  // one, the document that is current belongs to someone else's work.
  if (!NewDoc(documents.get(), sizes.bleedWidth, sizes.bleedHeight)) return;
  StoreInCurrentDocument(basic, job, true);
}

void ApplyJobToCurrentDocument(const HostBasicSuite* basic, std::istream& in, BJobFile& job,
                               bool withGuides) {
  job.Deserialise(in, kJobDetails);
  StoreInCurrentDocument(basic, job, withGuides);
}

void AdjustDocumentToJob(const HostBasicSuite* basic, bool withGuides, bool resizeArtboard) {
  HostSuites& suites = hostcalls::Held();
  HostDocument document = hostcalls::CurrentDocument(suites);
  if (!document) return;
  // The job stored in the document, not a received one: the command works
  // on documents saved earlier too.
  BJobFile job;
  // A document without a stored job is left as it is.
  if (!CreateFromDocumentSLUG(&job)) return;

  JobSizes sizes;
  if (GetJobSizes(job, sizes)) {
    // The old guides are removed before new ones are drawn, so fitting twice does not pile up
    // guides.
    if (withGuides) RemoveJobGuides();
    // Bleeds are stored per side: a 216 mm bleed width around a 210 mm trim gives (216 - 210) / 2
    // = 3 mm.
    job.setBleedH((sizes.bleedWidth - sizes.trimWidth) / 2);
    job.setBleedV((sizes.bleedHeight - sizes.trimHeight) / 2);
    job.setTrimWidth(sizes.trimWidth);
    job.setTrimDepth(sizes.trimHeight);
    if (withGuides) {
      const std::int32_t major = hostcalls::HostMajorVersion(basic);
      SuiteGuard<HostPathSuite> paths(basic, kHostPathSuite, kHostPathSuiteVersion);
      if (paths.ok()) {
        if (major >= 14) {
          GuidesOnArtboard(suites, paths.get(), sizes, resizeArtboard, major);
        } else {
          GuidesOnPage(suites, document, paths.get(), sizes);
        }
      }
    }
  }
  // The job is written back whenever it was read, also when its trim size is zero and nothing was
  // fitted.
  PutIntoDocumentSLUG(job, document);
}

HostDocument NewDoc(const HostDocumentListSuite* documentList, double width, double height) {
  // The title is null and the preset's bleed 0; only the width and height carry the job's size.
  HostNewDocumentPreset preset{};
  preset.title = nullptr;
  preset.width = width;
  preset.height = height;
  preset.colorMode = 1;
  preset.units = 0;
  preset.bleed = 0.0;
  preset.previewMode = 1;
  preset.rasterResolution = 2;
  preset.transparencyGrid = 3;
  preset.artboardLayout = 2;
  preset.artboardRowsOrColumns = 1;
  preset.artboardCount = 2;
  HostDocument document = nullptr;
  HostErr err = documentList->NewDocument(&preset, "", 0, &document);
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "New document failed " << err;
    return nullptr;
  }
  return document;
}

void RemoveJobGuides() {
  HostSuites& suites = hostcalls::Held();
  // Matching any art collects every art object in the document; the dictionary mark then picks out
  // the plug-in's guides.
  const HostArtMatch anyArt{kHostAnyArt, 0, 0};
  hostcalls::MatchList matches(suites.mdMemory);
  std::int32_t count = 0;
  HostErr err = suites.matchingArt->GetMatchingArt(&anyArt, 1, matches.out(), &count);
  HostDictKey key = nullptr;
  if (err == kHostNoErr) err = suites.dictionary->Key(kJobGuideKey, &key);
  // Without the key or a match list, nothing is removed.
  if (err != kHostNoErr || !matches) return;
  for (std::int32_t i = 0; i < count; ++i) {
    HostArt art = matches.get()[i];
    bool ours = false;
    {
      hostcalls::DictionaryRef dict(suites.dictionary);
      HostBoolean flag = 0;
      ours = suites.art->GetDictionary(art, dict.out()) == kHostNoErr && dict &&
             suites.dictionary->GetBooleanEntry(dict.get(), key, &flag) == kHostNoErr && flag;
    }  // the reference goes back before its art object does
    if (!ours) continue;
    // Guides are locked when made, so the lock is cleared before the object is disposed of.
    suites.art->SetArtUserAttr(art, kHostArtLocked, 0);
    suites.art->DisposeArt(art);
  }
}

bool MakeGuides(const HostPathSuite* paths, double x, double y, double width, double height,
                bool trimGuide) {
  HostArt art = NewRectanglePath(paths, x, y, width, height);
  if (!art) return false;
  HostSuites& suites = hostcalls::Held();
  hostcalls::DictionaryRef dict(suites.dictionary);
  // A path without a dictionary still becomes a guide, only without the mark, so RemoveJobGuides
  // will not find it later.
  if (suites.art->GetDictionary(art, dict.out()) == kHostNoErr && dict) {
    HostDictKey key = nullptr;
    if (suites.dictionary->Key(kJobGuideKey, &key) == kHostNoErr) {
      suites.dictionary->SetBooleanEntry(dict.get(), key, 1);
    }
    if (trimGuide && suites.dictionary->Key(kTrimGuideKey, &key) == kHostNoErr) {
      suites.dictionary->SetBooleanEntry(dict.get(), key, 1);
    }
  }
  // Everything else is deselected and only this path selected, and the document is synced, before
  // the guide action plays.
  suites.matchingArt->DeselectAll();
  HostErr err = suites.art->SetArtUserAttr(art, kHostArtSelected, kHostArtSelected);
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    return false;
  }
  if (HostDocument document = hostcalls::CurrentDocument(suites)) {
    suites.document->SyncDocument(document);
  }
  bool done = DoAction("adobe_makeGuide");
  // The path is locked whether or not the action succeeded.
  suites.art->SetArtUserAttr(art, kHostArtLocked, kHostArtLocked);
  return done;
}

HostArt NewRectanglePath(const HostPathSuite* paths, double x, double y, double width,
                         double height) {
  HostSuites& suites = hostcalls::Held();
  HostArt art = nullptr;
  if (suites.art->NewArt(kHostPathArt, kHostPlaceAboveAll, nullptr, &art) != kHostNoErr || !art) {
    return nullptr;
  }
  // Each segment's in and out handles equal its point, which gives straight sides and sharp
  // corners.
  const HostRealPoint corners[4] = {
      {x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
  HostPathSegment segments[4] = {};
  for (int i = 0; i < 4; ++i) {
    segments[i].p = segments[i].in = segments[i].out = corners[i];
    segments[i].corner = 1;
  }
  paths->SetPathSegmentCount(art, 4);
  paths->SetPathSegments(art, 0, 4, segments);
  paths->SetPathClosed(art, 1);
  return art;
}

bool DoAction(const char* name) {
  HostErr err = hostcalls::Held().actionManager->PlayAction(name, kHostDialogNone, nullptr);
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    return false;
  }
  return true;
}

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

// Where a guide rectangle of w by h goes: centred on the reference
// rectangle (artboard 0, or the page).
using Placement = std::function<tsu::Point2D(double w, double h)>;

// The type-area and trim guides, centred by `place`.
void DrawBoxGuides(const HostPathSuite* paths, const JobSizes& s, const Placement& place) {
  if (s.typeWidth != 0 || s.typeHeight != 0) {
    tsu::Point2D at = place(s.typeWidth, s.typeHeight);
    MakeGuides(paths, at.x, at.y, s.typeWidth, s.typeHeight, false);
  }
  if (s.bleedWidth != s.trimWidth || s.bleedHeight != s.trimHeight) {
    tsu::Point2D at = place(s.trimWidth, s.trimHeight);
    MakeGuides(paths, at.x, at.y, s.trimWidth, s.trimHeight, true);
  }
}

void DrawBleedGuide(const HostPathSuite* paths, const JobSizes& s, const Placement& place) {
  tsu::Point2D at = place(s.bleedWidth, s.bleedHeight);
  MakeGuides(paths, at.x, at.y, s.bleedWidth, s.bleedHeight, false);
}

// Hosts of major version 14 and later: guides centred on artboard 0, which
// is resized to the bleed box when asked (version 15 and later; version 14
// draws a bleed-size guide instead).
void GuidesOnArtboard(const HostSuites& suites, const HostPathSuite* paths, const JobSizes& s,
                      bool resizeArtboard, std::int32_t major) {
  const HostArtboardSuite* boards = suites.artboard;
  hostcalls::ArtboardListRef list(boards);
  hostcalls::ArtboardPropsRef props(boards);
  HostRealRect r{};
  HostErr err = boards->GetArtboardList(list.out());
  if (err == kHostNoErr) err = boards->GetArtboardProperties(list.get(), 0, props.out());
  if (err == kHostNoErr) err = boards->GetPosition(props.get(), &r);
  if (err != kHostNoErr) return;  // no artboard to centre on: nothing is drawn
  const double W = std::fabs(r.right - r.left);
  const double H = std::fabs(r.top - r.bottom);
  Placement place = [&](double w, double h) {
    return tsu::Point2D{r.left + (W - w) / 2, r.bottom + (H - h) / 2};
  };
  DrawBoxGuides(paths, s, place);
  if (!resizeArtboard) return;
  if (major >= 15) {
    HostRealRect fitted{};
    fitted.left = r.left + (W - s.bleedWidth) / 2;
    fitted.bottom = r.bottom + (H - s.bleedHeight) / 2;
    fitted.top = fitted.bottom + s.bleedHeight;
    fitted.right = fitted.left + s.bleedWidth;
    if (boards->SetPosition(props.get(), &fitted) == kHostNoErr) {
      boards->Update(list.get(), 0, props.get());
    }
  } else {
    DrawBleedGuide(paths, s, place);
  }
}

// Hosts before major version 14: guides centred on the page, and always the
// bleed-size guide (there is no artboard to resize).
void GuidesOnPage(const HostSuites& suites, HostDocument document, const HostPathSuite* paths,
                  const JobSizes& s) {
  HostRealPoint page{};
  if (suites.document->GetPageSize(document, &page) != kHostNoErr) return;
  Placement place = [&](double w, double h) {
    return tsu::Point2D{(page.h - w) / 2, (page.v - h) / 2};
  };
  DrawBoxGuides(paths, s, place);
  DrawBleedGuide(paths, s, place);
}

}  // namespace

bool GetJobSizes(BJobFile& job, JobSizes& s) {
  job.ComputeBoxes();
  s.trimWidth = std::fabs(job.trimBox().size.width);
  s.trimHeight = std::fabs(job.trimBox().size.height);
  s.bleedWidth = std::fabs(job.bleedBox().size.width);
  s.bleedHeight = std::fabs(job.bleedBox().size.height);
  s.typeWidth = std::fabs(job.typeArea().size.width);
  s.typeHeight = std::fabs(job.typeArea().size.height);
  return s.trimWidth != 0 && s.trimHeight != 0;
}

void HandleNewDetailsReply(const HostBasicSuite* basic, std::istream& in, BJobFile& job) {
  job.Deserialise(in, kJobDetails);
  JobSizes s;
  if (!GetJobSizes(job, s)) return;
  TSLOG(tsu::kLogDebug) << "new details " << s.trimWidth << "," << s.trimHeight << ","
                        << s.bleedWidth << "," << s.bleedHeight << "," << s.typeWidth << ","
                        << s.typeHeight;

  SuiteGuard<HostDocumentListSuite> documents(basic, kHostDocumentListSuite,
                                              kHostDocumentListSuiteVersion);
  if (!documents.ok()) return;
  // Only the document just made gets the job: when the host refused to make
  // one, the document that is current belongs to someone else's work.
  if (!NewDoc(documents.get(), s.bleedWidth, s.bleedHeight)) return;
  if (HostDocument document = hostcalls::CurrentDocument(hostcalls::Held())) {
    PutIntoDocumentSLUG(job, document);
    AdjustDocumentToJob(basic, true, false);
  }
}

void ApplyJobToCurrentDocument(const HostBasicSuite* basic, std::istream& in, BJobFile& job,
                               bool withGuides) {
  job.Deserialise(in, kJobDetails);
  if (HostDocument document = hostcalls::CurrentDocument(hostcalls::Held())) {
    PutIntoDocumentSLUG(job, document);
    AdjustDocumentToJob(basic, withGuides, false);
  }
}

void AdjustDocumentToJob(const HostBasicSuite* basic, bool withGuides, bool resizeArtboard) {
  HostSuites& suites = hostcalls::Held();
  HostDocument document = hostcalls::CurrentDocument(suites);
  if (!document) return;
  // The job stored in the document, not a received one: the command works
  // on documents saved earlier too.
  BJobFile job;
  if (!CreateFromDocumentSLUG(&job)) return;

  JobSizes s;
  if (GetJobSizes(job, s)) {
    if (withGuides) RemoveJobGuides();
    job.setBleedH((s.bleedWidth - s.trimWidth) / 2);
    job.setBleedV((s.bleedHeight - s.trimHeight) / 2);
    job.setTrimWidth(s.trimWidth);
    job.setTrimDepth(s.trimHeight);
    if (withGuides) {
      const std::int32_t major = hostcalls::HostMajorVersion(basic);
      SuiteGuard<HostPathSuite> paths(basic, kHostPathSuite, kHostPathSuiteVersion);
      if (paths.ok()) {
        if (major >= 14) {
          GuidesOnArtboard(suites, paths.get(), s, resizeArtboard, major);
        } else {
          GuidesOnPage(suites, document, paths.get(), s);
        }
      }
    }
  }
  PutIntoDocumentSLUG(job, document);
}

HostDocument NewDoc(const HostDocumentListSuite* documentList, double width, double height) {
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
  const HostArtMatch rule{kHostAnyArt, 0, 0};
  hostcalls::MatchList matches(suites.mdMemory);
  HostErr err = suites.matchingArt->GetMatchingArt(&rule, 1, matches.out(), matches.count());
  HostDictKey key = nullptr;
  if (err == kHostNoErr) err = suites.dictionary->Key(kJobGuideKey, &key);
  if (err != kHostNoErr) return;
  for (std::int32_t i = 0; i < matches.size(); ++i) {
    HostArt art = matches.at(i);
    bool ours = false;
    {
      hostcalls::DictionaryRef dict(suites.dictionary);
      HostBoolean flag = 0;
      ours = suites.art->GetDictionary(art, dict.out()) == kHostNoErr && dict &&
             suites.dictionary->GetBooleanEntry(dict.get(), key, &flag) == kHostNoErr && flag;
    }  // the reference goes back before its art object does
    if (!ours) continue;
    suites.art->SetArtUserAttr(art, kHostArtLocked, 0);
    suites.art->DisposeArt(art);
  }
}

bool MakeGuides(const HostPathSuite* paths, double x, double y, double w, double h,
                bool trimGuide) {
  HostArt art = NewRectanglePath(paths, x, y, w, h);
  if (!art) return false;
  HostSuites& suites = hostcalls::Held();
  hostcalls::DictionaryRef dict(suites.dictionary);
  if (suites.art->GetDictionary(art, dict.out()) == kHostNoErr && dict) {
    HostDictKey key = nullptr;
    if (suites.dictionary->Key(kJobGuideKey, &key) == kHostNoErr) {
      suites.dictionary->SetBooleanEntry(dict.get(), key, 1);
    }
    if (trimGuide && suites.dictionary->Key(kTrimGuideKey, &key) == kHostNoErr) {
      suites.dictionary->SetBooleanEntry(dict.get(), key, 1);
    }
  }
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
  suites.art->SetArtUserAttr(art, kHostArtLocked, kHostArtLocked);
  return done;
}

HostArt NewRectanglePath(const HostPathSuite* paths, double x, double y, double w, double h) {
  HostSuites& suites = hostcalls::Held();
  HostArt art = nullptr;
  if (suites.art->NewArt(kHostPathArt, kHostPlaceAboveAll, nullptr, &art) != kHostNoErr || !art) {
    return nullptr;
  }
  const HostRealPoint corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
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

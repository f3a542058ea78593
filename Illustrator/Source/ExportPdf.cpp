#include "ExportPdf.h"

#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "Base/BJobFile.h"
#include "DocumentForJob.h"
#include "DocumentSlug.h"
#include "HostCalls.h"
#include "Operations.h"
#include "utils/Log.h"

namespace {

constexpr std::int32_t Key(const char (&code)[5]) {
  return HOST_FOURCC(code[0], code[1], code[2], code[3]);
}

// Sets the PDF parameters in the order the host records them. The answers of
// the individual sets are not examined: a block the host cannot use makes
// the action fail, and that is examined.
void SetPdfParameters(const HostActionManagerSuite* am, HostActionParams p, const ustring& path,
                      std::int32_t compatibility, std::int32_t major) {
  am->SetInteger(p, Key("optn"), 0);
  am->SetString(p, Key("opnm"), "Custom");
  am->SetEnumerated(p, Key("comp"), "Compatibility", compatibility);
  am->SetBoolean(p, Key("rdtr"), 1);
  am->SetBoolean(p, Key("thum"), 0);
  am->SetBoolean(p, Key("fwev"), 1);
  am->SetBoolean(p, Key("aclr"), 0);
  am->SetEnumerated(p, Key("cknd"), "Color Compression Kind", 23);
  am->SetInteger(p, Key("ctil"), 128);
  am->SetEnumerated(p, Key("crsl"), "Color Resample Kind", 4);
  am->SetInteger(p, Key("cres"), 300);
  am->SetInteger(p, Key("crab"), 450);
  am->SetEnumerated(p, Key("gknd"), "Gray Compression Kind", 23);
  am->SetInteger(p, Key("gtil"), 128);
  am->SetEnumerated(p, Key("grsl"), "Gray Resample Kind", 4);
  am->SetInteger(p, Key("gres"), 300);
  am->SetInteger(p, Key("grab"), 450);
  am->SetEnumerated(p, Key("mknd"), "Mono Compression Kind", 3);
  am->SetEnumerated(p, Key("mrsl"), "Mono Resample Kind", 4);
  am->SetInteger(p, Key("mres"), 1200);
  am->SetInteger(p, Key("mrab"), 1800);
  am->SetBoolean(p, Key("cart"), 1);
  am->SetBoolean(p, Key("ptrm"), 0);
  am->SetBoolean(p, Key("pclb"), 0);
  am->SetBoolean(p, Key("ppgi"), 0);
  am->SetBoolean(p, Key("preg"), 0);
  am->SetEnumerated(p, Key("pmtp"), "Printer Mark Type", 1);
  am->SetEnumerated(p, Key("ptmw"), "Trim Mark Weight", 1);
  am->SetReal(p, Key("post"), 6.0);
  am->SetReal(p, Key("btop"), 0.0);
  am->SetReal(p, Key("bbtm"), 0.0);
  am->SetReal(p, Key("blft"), 0.0);
  am->SetInteger(p, Key("brht"), 0);  // an integer, as the host has always been given it
  am->SetInteger(p, Key("rato"), 100);
  am->SetEnumerated(p, Key("pvop"), "Overprints", 1);
  am->SetEnumerated(p, Key("flsy"), "Flattener Preset", 3);
  am->SetString(p, Key("flsn"), "[Medium Resolution]");
  am->SetReal(p, Key("fmax"), 300.0);
  am->SetReal(p, Key("fmin"), 150.0);
  am->SetInteger(p, Key("fvba"), 75);
  am->SetBoolean(p, Key("fccr"), 1);
  am->SetBoolean(p, Key("fosk"), 1);
  am->SetBoolean(p, Key("fotx"), 1);
  am->SetReal(p, Key("fprs"), 800.0);
  am->SetBoolean(p, Key("vpdf"), 0);
  am->SetBoolean(p, Key("usrq"), 0);
  am->SetString(p, Key("usps"), "");
  am->SetEnumerated(p, Key("pmpr"), "Printing Allowed", 3);
  am->SetEnumerated(p, Key("pmch"), "Changes Allowed", 5);
  am->SetBoolean(p, Key("ebcp"), 1);
  am->SetBoolean(p, Key("ebac"), 1);
  am->SetBoolean(p, Key("ebca"), 1);
  am->SetBoolean(p, Key("ebpt"), 0);
  am->SetString(p, Key("name"), path.c_str());
  am->SetString(p, Key("frmt"), "PDF File Format");
  am->SetString(p, Key("extn"), "pdf");
  if (major > 13) {
    am->SetBoolean(p, Key("bdoc"), 0);
    am->SetInteger(p, Key("blnk"), 1);
    am->SetBoolean(p, Key("sall"), 1);
    am->SetString(p, Key("sran"), "");
    am->SetBoolean(p, Key("smab"), 1);
  }
}

}  // namespace

ActionReleaser::~ActionReleaser() {
  if (!params_) return;
  try {
    if (suite_->DisposeParamBlock(params_) != kHostNoErr) {
      TSLOGF(tsu::kLogDebug, "ActionReleaser::~ActionReleaser") << "failed to release action";
    }
  } catch (...) {
    // A destructor gives nothing back; logging itself failed.
  }
}

void HandleExportReply(const HostBasicSuite* basic, std::istream& in, BJobFile& job) {
  ApplyJobToCurrentDocument(basic, in, job, false);
  if (!ExportJobs(job)) return;

  std::ostringstream reply(std::ios::out | std::ios::binary);
  job.WriteExportReply(reply);
  if (HostDocument document = hostcalls::CurrentDocument(hostcalls::Held())) {
    PutIntoDocumentSLUG(job, document);
    const std::string bytes = reply.str();
    SendRequest(RequestKind::Exported, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  } else {
    TSLOG(tsu::kLogDebug) << "WARNING LOST MY REPLY, NO DOC OPEN!";
  }
}

bool ExportJobs(BJobFile& job) {
  ustring path = job.fs();
  path += ".pdf";
  SuiteGuard<HostDocumentListSuite> documents(hostcalls::Held().basic(), kHostDocumentListSuite,
                                              kHostDocumentListSuiteVersion);
  if (!documents.ok()) return false;
  if (!ExportCurrentDocAsPDF(path, job)) return false;
  job.WritePageItemReport();
  return true;
}

bool ExportCurrentDocAsPDF(const ustring& path, BJobFile& job) {
  HostSuites& suites = hostcalls::Held();
  const HostActionManagerSuite* am = suites.actionManager;
  ActionReleaser params(am);
  HostErr err = am->NewParamBlock(params.out());
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    return false;
  }
  const std::int32_t compatibility = GetExportPDFVersion(job);
  const std::int32_t major = hostcalls::HostMajorVersion(suites.basic());
  SetPdfParameters(am, params.get(), path, compatibility, major);

  err = am->PlayAction("adobe_saveACopyAs", kHostDialogNone, params.get());
  if (err != kHostNoErr) {
    // Without the file there is nothing to report or to send back.
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    TSLOG(tsu::kLogError) << "PDF export to " << path << " failed";
    return false;
  }
  return true;
}

std::int32_t GetExportPDFVersion(BJobFile& job) {
  const double v = job.checkSettings().RequiredPDFVersion();
  TSLOG(tsu::kLogDebug) << "jobs file requires pdf version " << v;
  static constexpr struct {
    double version;
    std::int32_t code;
  } kCodes[] = {{1.3, 19}, {1.4, 20}, {1.5, 21}, {1.6, 22}, {1.7, 23}};
  for (const auto& c : kCodes) {
    if (v == c.version) return c.code;
  }
  TSLOG(tsu::kLogDebug) << "couldn't map PDF VER " << v;
  return 19;
}

#include "ExportPdf.h"

#include <algorithm>
#include <istream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Base/BJobFile.h"
#include "DocumentForJob.h"
#include "DocumentSlug.h"
#include "Operations.h"
#include "utils/Log.h"

namespace {

// The five value kinds of an action parameter block.
enum class ParamKind { Integer, Real, Boolean, String, Enumerated };

// The values a row takes from the export at hand instead of the table.
enum class FromJob { None, PdfCompatibility, ExportPath };

// A row's value: an integer (also a boolean or an enumerated value), a real,
// a text, or a value from the export. `form` records which one was written,
// so that a row whose value does not fit its kind (6 for a real) is caught
// when the table is compiled.
struct ParamValue {
  enum class Form { Integer, Boolean, Real, Text, Job };

  constexpr ParamValue(int number) : form(Form::Integer), integer(number) {}
  constexpr ParamValue(bool flag) : form(Form::Boolean), integer(flag ? 1 : 0) {}
  constexpr ParamValue(double number) : form(Form::Real), real(number) {}
  constexpr ParamValue(const char* string) : form(Form::Text), text(string) {}
  constexpr ParamValue(FromJob source) : form(Form::Job), fromJob(source) {}

  Form form;
  std::int32_t integer = 0;
  double real = 0;
  const char* text = nullptr;
  FromJob fromJob = FromJob::None;
};

// One parameter of the "adobe_saveACopyAs" block: its four-character key,
// its kind, its value and, for an enumerated value, its display name.
struct PdfParameter {
  const char* key;
  ParamKind kind;
  ParamValue value;
  const char* name = nullptr;
};

using enum ParamKind;

// The PDF settings, in the order the host records them.
constexpr PdfParameter kPdfParameters[] = {
    {"optn", Integer, 0},
    {"opnm", String, "Custom"},
    {"comp", Enumerated, FromJob::PdfCompatibility, "Compatibility"},
    {"rdtr", Boolean, true},
    {"thum", Boolean, false},
    {"fwev", Boolean, true},
    {"aclr", Boolean, false},
    {"cknd", Enumerated, 23, "Color Compression Kind"},
    {"ctil", Integer, 128},
    {"crsl", Enumerated, 4, "Color Resample Kind"},
    {"cres", Integer, 300},
    {"crab", Integer, 450},
    {"gknd", Enumerated, 23, "Gray Compression Kind"},
    {"gtil", Integer, 128},
    {"grsl", Enumerated, 4, "Gray Resample Kind"},
    {"gres", Integer, 300},
    {"grab", Integer, 450},
    {"mknd", Enumerated, 3, "Mono Compression Kind"},
    {"mrsl", Enumerated, 4, "Mono Resample Kind"},
    {"mres", Integer, 1200},
    {"mrab", Integer, 1800},
    {"cart", Boolean, true},
    {"ptrm", Boolean, false},
    {"pclb", Boolean, false},
    {"ppgi", Boolean, false},
    {"preg", Boolean, false},
    {"pmtp", Enumerated, 1, "Printer Mark Type"},
    {"ptmw", Enumerated, 1, "Trim Mark Weight"},
    {"post", Real, 6.0},
    {"btop", Real, 0.0},
    {"bbtm", Real, 0.0},
    {"blft", Real, 0.0},
    {"brht", Integer, 0},  // an integer, as the host has always been given it
    {"rato", Integer, 100},
    {"pvop", Enumerated, 1, "Overprints"},
    {"flsy", Enumerated, 3, "Flattener Preset"},
    {"flsn", String, "[Medium Resolution]"},
    {"fmax", Real, 300.0},
    {"fmin", Real, 150.0},
    {"fvba", Integer, 75},
    {"fccr", Boolean, true},
    {"fosk", Boolean, true},
    {"fotx", Boolean, true},
    {"fprs", Real, 800.0},
    {"vpdf", Boolean, false},
    {"usrq", Boolean, false},
    {"usps", String, ""},
    {"pmpr", Enumerated, 3, "Printing Allowed"},
    {"pmch", Enumerated, 5, "Changes Allowed"},
    {"ebcp", Boolean, true},
    {"ebac", Boolean, true},
    {"ebca", Boolean, true},
    {"ebpt", Boolean, false},
    {"name", String, FromJob::ExportPath},
    {"frmt", String, "PDF File Format"},
    {"extn", String, "pdf"},
};

// Set after the PDF settings on hosts of major version 14 and later (the
// hosts with artboards).
constexpr std::int32_t kArtboardParametersSince = 14;
// clang-format off
constexpr PdfParameter kArtboardParameters[] = {
    {"bdoc", Boolean, false},
    {"blnk", Integer, 1},
    {"sall", Boolean, true},
    {"sran", String, ""},
    {"smab", Boolean, true},
};
// clang-format on

constexpr bool FitsItsKind(const PdfParameter& row) {
  using Form = ParamValue::Form;
  const ParamValue& value = row.value;
  if (std::string_view(row.key).size() != 4) return false;
  switch (row.kind) {
    case Integer:
      return value.form == Form::Integer;
    case Real:
      return value.form == Form::Real;
    case Boolean:
      return value.form == Form::Boolean;
    case String:
      return value.form == Form::Text ||
             (value.form == Form::Job && value.fromJob == FromJob::ExportPath);
    case Enumerated:
      return row.name != nullptr &&
             (value.form == Form::Integer ||
              (value.form == Form::Job && value.fromJob == FromJob::PdfCompatibility));
  }
  return false;
}
static_assert(std::ranges::all_of(kPdfParameters, FitsItsKind));
static_assert(std::ranges::all_of(kArtboardParameters, FitsItsKind));

// What the rows marked FromJob take.
struct ExportValues {
  const ustring& exportPath;
  std::int32_t pdfCompatibility;
};

constexpr std::int32_t Key(std::string_view code) {
  return HOST_FOURCC(code[0], code[1], code[2], code[3]);
}

// Sets the rows in order. The answers of the individual sets are not
// examined: a block the host cannot use makes the action fail, and that is
// examined.
void SetParameters(const HostActionManagerSuite* actions, HostActionParams block,
                   std::span<const PdfParameter> rows, const ExportValues& fromJob) {
  for (const PdfParameter& row : rows) {
    const std::int32_t key = Key(row.key);
    const ParamValue& value = row.value;
    switch (row.kind) {
      case Integer:
        actions->SetInteger(block, key, value.integer);
        break;
      case Real:
        actions->SetReal(block, key, value.real);
        break;
      case Boolean:
        actions->SetBoolean(block, key, static_cast<HostBoolean>(value.integer));
        break;
      case String:
        actions->SetString(
            block, key,
            value.fromJob == FromJob::ExportPath ? fromJob.exportPath.c_str() : value.text);
        break;
      case Enumerated:
        actions->SetEnumerated(
            block, key, row.name,
            value.fromJob == FromJob::PdfCompatibility ? fromJob.pdfCompatibility : value.integer);
        break;
    }
  }
}

}  // namespace

void LogActionReleaseFailure(HostErr) {
  TSLOGF(tsu::kLogDebug, "ActionReleaser::~ActionReleaser") << "failed to release action";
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
  // The job's fs is the output path without its extension.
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
  const HostActionManagerSuite* actions = suites.actionManager;
  ActionReleaser params(actions);
  HostErr err = actions->NewParamBlock(params.out());
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    return false;
  }
  const ExportValues fromJob{path, GetExportPDFVersion(job)};
  const std::int32_t major = hostcalls::HostMajorVersion(suites.basic());
  SetParameters(actions, params.get(), kPdfParameters, fromJob);
  if (major >= kArtboardParametersSince) {
    SetParameters(actions, params.get(), kArtboardParameters, fromJob);
  }

  err = actions->PlayAction("adobe_saveACopyAs", kHostDialogNone, params.get());
  if (err != kHostNoErr) {
    // Without the file there is nothing to report or to send back.
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    TSLOG(tsu::kLogError) << "PDF export to " << path << " failed";
    return false;
  }
  return true;
}

std::int32_t GetExportPDFVersion(BJobFile& job) {
  const double required = job.checkSettings().RequiredPDFVersion();
  TSLOG(tsu::kLogDebug) << "jobs file requires pdf version " << required;
  // The host's "Compatibility" code of each PDF version.
  static constexpr struct {
    double version;
    std::int32_t code;
  } kCompatibility[] = {{1.3, 19}, {1.4, 20}, {1.5, 21}, {1.6, 22}, {1.7, 23}};
  for (const auto& known : kCompatibility) {
    if (required == known.version) return known.code;
  }
  TSLOG(tsu::kLogDebug) << "couldn't map PDF VER " << required;
  return 19;
}

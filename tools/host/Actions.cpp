#include "Actions.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "HostState.h"
#include "PdfWriter.h"

namespace host {
namespace {

constexpr char kMakeGuide[] = "adobe_makeGuide";
constexpr char kSaveACopyAs[] = "adobe_saveACopyAs";
constexpr char kPdfFormat[] = "PDF File Format";

const ActionParam* Find(const std::vector<ActionParam>* params, const char key[5]) {
  if (!params) return nullptr;
  std::int32_t k = HOST_FOURCC(key[0], key[1], key[2], key[3]);
  for (const ActionParam& p : *params) {
    if (p.key == k) return &p;
  }
  return nullptr;
}

// A bleed: real or integer, finite, 0 to 16384 points; 0 when absent.
bool Bleed(const std::vector<ActionParam>* params, const char key[5], double& out) {
  out = 0;
  const ActionParam* p = Find(params, key);
  if (!p) return true;
  if (p->kind == ActionParam::kReal) {
    out = p->real;
  } else if (p->kind == ActionParam::kInteger) {
    out = p->integer;
  } else {
    return false;
  }
  return std::isfinite(out) && out >= 0 && out <= 16384;
}

HostErr MakeGuide(Document& doc) {
  for (Art& a : doc.art) {
    if (a.type == kHostPathArt && (a.userAttr & kHostArtSelected)) {
      a.userAttr |= kHostArtGuide;
      doc.modified = true;
    }
  }
  return kHostNoErr;
}

HostErr SaveACopyAs(const Document& doc, const std::vector<ActionParam>* params) {
  const ActionParam* name = Find(params, "name");
  const ActionParam* format = Find(params, "frmt");
  const ActionParam* comp = Find(params, "comp");
  if (!name || name->kind != ActionParam::kString || name->text.empty()) {
    return kHostBadParameterErr;
  }
  if (format && (format->kind != ActionParam::kString || format->text != kPdfFormat)) {
    return kHostBadParameterErr;
  }
  if (!comp || (comp->kind != ActionParam::kEnumerated && comp->kind != ActionParam::kInteger)) {
    return kHostBadParameterErr;
  }
  PdfCopy copy;
  copy.version = PdfVersionOfCode(comp->integer);
  if (copy.version.empty()) return kHostBadParameterErr;
  if (!Bleed(params, "btop", copy.bleedTop) || !Bleed(params, "bbtm", copy.bleedBottom) ||
      !Bleed(params, "blft", copy.bleedLeft) || !Bleed(params, "brht", copy.bleedRight)) {
    return kHostBadParameterErr;
  }
  copy.trim = ExportRect(doc, TheHost().options.majorVersion);
  try {
    WritePdfCopy(doc, copy, name->text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaline-host: %s: %s\n", kSaveACopyAs, e.what());
    return kHostFileErr;
  }
  return kHostNoErr;  // a copy: the document keeps its path and modified flag
}

HostErr Play(const std::string& name, int dialogMode, const std::vector<ActionParam>* params) {
  const bool known = name == kMakeGuide || name == kSaveACopyAs;
  if (!known) return kHostNoSuchActionErr;
  if (dialogMode != kHostDialogOn && dialogMode != kHostDialogNone) return kHostBadParameterErr;
  HostState& h = TheHost();
  auto failing = h.options.failingActions.find(name);
  if (failing != h.options.failingActions.end()) return failing->second;

  // The modal loop: window messages that arrived meanwhile are dispatched
  // before the action changes anything, as a host's does while it plays.
  if (h.options.dispatchDuringActions && h.modalPump) h.modalPump();

  Document* doc = CurrentDocument();  // looked up after the pump, which may run plug-in code
  if (!doc) return kHostNoDocumentErr;
  if (name == kMakeGuide) return MakeGuide(*doc);
  return SaveACopyAs(*doc, params);
}

}  // namespace

std::string PdfVersionOfCode(int code) {
  if (code < 19 || code > 23) return "";
  return "1." + std::to_string(code - 16);
}

HostErr PlayHostAction(const char* name, int dialogMode, const std::vector<ActionParam>* params) {
  // The action works on its own copy of the block: plug-in code run by the
  // modal pump may dispose of the block while the action plays.
  PlayedAction record;
  record.name = name ? name : "";
  record.dialogMode = dialogMode;
  if (params) record.params = *params;
  const HostErr result = name ? Play(record.name, dialogMode, params ? &record.params : nullptr)
                              : kHostBadParameterErr;
  record.result = result;
  Docs().played.push_back(std::move(record));
  return result;
}

}  // namespace host

// System tests of the stand-in host's documents, dictionaries, art,
// artboards, actions and colour profiles: tessaline-host loads DocProbe.so,
// a module that calls the document suites as the plug-in does, and the tests
// read the state dump, the probe's output and the PDF files (through
// poppler's pdfinfo and qpdf).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A Linux tool's run in the test's folder (pdfinfo, qpdf): its status and
// what it wrote.
tstest::ProgramRun Tool(const tstest::TempDir& dir, const std::vector<std::string>& argv) {
  // The first word names the program and the rest become its arguments, so argv must hold at least
  // one word.
  tstest::Program tool(argv[0], {argv.begin() + 1, argv.end()});
  tool.Native().In(dir.path());
  return tstest::RunProgram(tool, dir.path());
}

// What one tessaline-host run left behind; status stays -1 until RunHost fills it, and state stays
// a null json value when no state.json was written.
struct HostRun {
  int status = -1;
  std::string out, err;
  json state;

  // The answer the probe gave to its n-th command (from 0).
  std::string Code(std::size_t n) const {
    std::size_t seen = 0;
    for (const json& c : state["pluginCalls"]) {
      // seen++ == n compares before the increment, so n = 0 matches the first probe call.
      if (c["caller"] == "DocProbe" && seen++ == n) return c["code"];
    }
    // A readable value for the expectation to report when the probe was sent fewer than n + 1
    // commands.
    return "(no call)";
  }
  // at(i) throws on a document index the dump does not have instead of reading past the array.
  const json& Doc(std::size_t i) const { return state["documents"].at(i); }
};

// The probe module.
fs::path ProbeModule() {
  // Under Wine the host is the Windows build and loads the Windows module, so the file name
  // follows the platform.
  return tstest::ProgramDir() / (tstest::UnderWine() ? "DocProbe.aip" : "DocProbe.so");
}

// Runs tessaline-host on the probe module with `script`, which ends with
// "dump state.json" unless it fails before.
HostRun RunHost(const tstest::TempDir& dir, const std::string& script,
                const std::vector<std::string>& options = {}) {
  // The dump line is always appended, so a script that stops on an error leaves no state.json for
  // the test to read.
  tstest::WriteFile(dir.path() / "script.txt", script + "\ndump state.json\n");
  std::vector<std::string> args = options;
  // Caller options come first and the module path last, after the script.
  args.insert(args.end(), {"--script", "script.txt", tstest::SystemPath(ProbeModule())});
  tstest::ProgramRun ran =
      tstest::RunTool("tessaline-host", args, dir.path(), "", {{"LC_ALL", "C"}});
  HostRun run;
  run.status = ran.status;
  run.out = ran.out;
  run.err = ran.err;
  // A missing file leaves run.state null, which the damaged-file test checks with is_object().
  if (fs::exists(dir.path() / "state.json")) {
    run.state = json::parse(tstest::ReadFile(dir.path() / "state.json"));
  }
  return run;
}

// These strings must match DocProbe's guide and trim-guide keys, since the tests compare art
// dictionaries against them.
const char kGuideKey[] = "DA127AE0-01B3-42C6-BADB-8D6C6E488FC8";
const char kTrimGuideKey[] = "DA949A67-1B85-4922-B775-511D1A0504E6";

// Builds an artboard in the dump's key layout, in the order left, top, right, bottom; top is above
// bottom, so Rect(0, 50, 100.5, 0) is a 100.5 by 50 board.
json Rect(double l, double t, double r, double b) {
  return {{"left", l}, {"top", t}, {"right", r}, {"bottom", b}};
}

TEST(HostDocuments, PresetDocumentHasItsSizeAndIsCurrent) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir,
                        "send DocProbe \"new 300 200\"\n"
                        "send DocProbe \"new 100.5 50 Ad\"\n"
                        "send DocProbe \"new 0 10\"\n"
                        "send DocProbe \"new 20000 10\"\n"
                        "send DocProbe \"new nan 10\"\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Code(0), "0");
  EXPECT_EQ(run.Code(1), "0");
  // Zero width, 20000 and NaN reach the host unchanged (std::stod parses "nan"), and the host
  // refuses each preset with PARM.
  for (std::size_t bad : {2, 3, 4}) EXPECT_EQ(run.Code(bad), "PARM") << bad;
  EXPECT_NE(run.out.find("probe: current new, page 300 200"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("probe: current new, page 100.5 50"), std::string::npos) << run.out;

  // The three refused presets made no document, so only the first two exist.
  ASSERT_EQ(run.state["documents"].size(), 2u);  // the refused presets made none
  const json& d = run.Doc(1);
  // The latest new document becomes current and the earlier one stops being current.
  EXPECT_EQ(run.state["currentDocument"], d["handle"]);
  EXPECT_TRUE(d["current"]);
  EXPECT_FALSE(run.Doc(0)["current"]);
  EXPECT_EQ(d["title"], "Ad");
  EXPECT_EQ(d["path"], "");
  EXPECT_EQ(d["pageSize"], (json{{"width", 100.5}, {"height", 50}}));
  // The dump holds one artboard covering the page, while the preset's artboardCount of 2 is kept
  // only in the settings.
  EXPECT_EQ(d["artboards"], json::array({Rect(0, 50, 100.5, 0)}));
  EXPECT_EQ(d["settings"]["artboardCount"], 2);
  EXPECT_EQ(d["settings"]["transparencyGrid"], 3);
  // The first preset gave no TITLE, so the host named it.
  EXPECT_EQ(run.Doc(0)["title"], "Untitled-1");
}

TEST(HostDocuments, DictionaryEntriesAreWrittenAndReadBack) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir,
                        "send DocProbe \"put Tessaline5SLUGData nothing\"\n"  // no document
                        "new-document 210 110\n"
                        "send DocProbe \"get Tessaline5SLUGData\"\n"
                        "send DocProbe \"put Tessaline5SLUGData first\"\n"
                        "send DocProbe \"put Tessaline5SLUGData hello\"\n"
                        "send DocProbe \"get Tessaline5SLUGData\"\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // No document exists yet, so GetCurrentDocument fails before the probe looks at the dictionary.
  EXPECT_EQ(run.Code(0), "DOC?");
  // A get before any put fails on the first GetBinaryEntry, the one that only asks for the size.
  EXPECT_EQ(run.Code(1), "KEY?");
  EXPECT_EQ(run.Code(2), "0");
  EXPECT_EQ(run.Code(4), "0");
  EXPECT_NE(run.out.find("probe: entry Tessaline5SLUGData = hello\n"), std::string::npos)
      << run.out;
  const json& d = run.Doc(0);
  // The second write replaced the first; the length is the latest one's.
  EXPECT_EQ(d["dictionary"], json::parse(R"([{"key": "Tessaline5SLUGData", "kind": "binary",
                                              "length": 5, "base64": "aGVsbG8="}])"));
  // Set by the probe's SetModified call after each put.
  EXPECT_TRUE(d["modified"]);
  // Each GetDictionary in the probe is matched by a Release, including the failing get.
  EXPECT_EQ(run.state["outstanding"]["dictionaries"], 0);
}

TEST(HostDocuments, SelectedPathBecomesAGuideAndMarkedGuidesAreRemoved) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir,
                        "new-document 210 110\n"
                        "send DocProbe \"rect 1 1 10 10\"\n"
                        "send DocProbe \"guide 5 5 200 100 trim\"\n"
                        "dump before.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  json before = json::parse(tstest::ReadFile(dir.path() / "before.json"));
  const json& art = before["documents"][0]["art"];
  // The plain rectangle comes first and the guide second, in the order they were made.
  ASSERT_EQ(art.size(), 2u);
  EXPECT_FALSE(art[0]["guide"]);
  // The guide command calls DeselectAll before selecting its own path, which clears the
  // rectangle's selection.
  EXPECT_FALSE(art[0]["selected"]);
  const json& g = art[1];
  EXPECT_TRUE(g["guide"]);
  EXPECT_TRUE(g["locked"]);
  EXPECT_TRUE(g["selected"]);
  EXPECT_TRUE(g["closed"]);
  ASSERT_EQ(g["segments"].size(), 4u);
  // Traced from "guide 5 5 200 100": (x, y), (x + 200, y), (x + 200, y + 100), (x, y + 100).
  const double anchors[4][2] = {{5, 5}, {205, 5}, {205, 105}, {5, 105}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g["segments"][i]["p"], json::array({anchors[i][0], anchors[i][1]})) << i;
    // The probe sets anchor, in and out to the same point, so every corner is sharp.
    EXPECT_EQ(g["segments"][i]["in"], g["segments"][i]["p"]) << i;
  }
  const json marked = {{"kind", "boolean"}, {"value", true}};
  // The "trim" argument adds the second key; the entries appear in the order the probe set them.
  json wantDict = json::array({marked, marked});
  wantDict[0]["key"] = kGuideKey;
  wantDict[1]["key"] = kTrimGuideKey;
  EXPECT_EQ(g["dictionary"], wantDict);
  const json& actions = before["actions"];
  // Only the guide command plays an action; rect plays none.
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["name"], "adobe_makeGuide");
  // The probe passes kHostDialogNone, which the dump records as 3.
  EXPECT_EQ(actions[0]["dialogMode"], 3);

  // Removing the marked guides leaves the plain path; a locked guide cannot
  // be disposed of without unlocking it first (the probe unlocks it).
  HostRun after = RunHost(dir,
                          "new-document 210 110\n"
                          "send DocProbe \"rect 1 1 10 10\"\n"
                          "send DocProbe \"guide 5 5 200 100\"\n"
                          "send DocProbe \"guide 10 10 190 90 trim\"\n"
                          "send DocProbe remove-guides\n"
                          "send DocProbe \"play adobe_doesNotExist\"\n");
  ASSERT_EQ(after.status, 0) << after.err;
  // Code(3) is remove-guides, which unlocks each marked guide before disposing of it.
  EXPECT_EQ(after.Code(3), "0");
  // An action name the host does not know is refused with ACT?.
  EXPECT_EQ(after.Code(4), "ACT?");
  // Both guides are gone, with and without the trim key, because removal looks only at the guide
  // key.
  ASSERT_EQ(after.Doc(0)["art"].size(), 1u);
  EXPECT_FALSE(after.Doc(0)["art"][0]["guide"]);
  // Also checks that the matching-art list was released, which the probe does through
  // DisposeHandle.
  EXPECT_EQ(after.state["outstanding"], json::parse(R"({"dictionaries": 0, "artboardLists": 0,
      "artboardProperties": 0, "matchLists": 0, "paramBlocks": 0, "profiles": 0})"));
}

TEST(HostDocuments, ArtboardIsResizedThroughUpdate) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir,
                        "new-document 210 110\n"
                        "send DocProbe \"artboard -5 115 215 -5\"\n"
                        "send DocProbe \"artboard 10 0 0 10\"\n");  // right < left, top < bottom
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Code(0), "0");
  // A rectangle whose right lies left of its left and whose top lies below its bottom is refused.
  EXPECT_EQ(run.Code(1), "PARM");
  EXPECT_NE(run.out.find("probe: artboard was 0 110 210 0\n"), std::string::npos) << run.out;
  // The refused command still printed the rectangle it read first, which shows the first resize
  // stayed in place.
  EXPECT_NE(run.out.find("probe: artboard was -5 115 215 -5\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.Doc(0)["artboards"], json::array({Rect(-5, 115, 215, -5)}));
  // Resizing the artboard leaves the document's page size as it was.
  EXPECT_EQ(run.Doc(0)["pageSize"], (json{{"width", 210}, {"height", 110}}));
  // The probe disposes of the properties and releases the list on the failing call as well.
  EXPECT_EQ(run.state["outstanding"]["artboardProperties"], 0);
  EXPECT_EQ(run.state["outstanding"]["artboardLists"], 0);
}

// pdfinfo -box's value of `field` ("PDF version", "TrimBox", ...), blanks
// squeezed.
std::string Info(const std::string& info, const std::string& field) {
  // The match needs the newline before the field, so a field name that occurs inside another
  // line's value is not taken.
  std::size_t at = info.find("\n" + field + ":");
  if (at == std::string::npos) return "(missing)";
  // Skips the colon and the padding after it: for "\nPages:   1", at + 5 + 2 lands just past the
  // colon.
  std::size_t start = info.find_first_not_of(' ', at + field.size() + 2);
  // When the value ends the output and no newline follows, find returns npos and substr takes the
  // rest.
  std::string v = info.substr(start, info.find('\n', start) - start);
  std::string out;
  for (char c : v) {
    // Drops leading blanks and collapses runs, so "0.00    0.00" becomes "0.00 0.00"; one trailing
    // blank would stay.
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  }
  return out;
}

TEST(HostDocuments, SaveACopyAsWritesAPdfOfEachVersion) {
  tstest::TempDir dir;
  const struct {
    int comp;
    const char* version;
  } versions[] = {{19, "1.3"}, {20, "1.4"}, {21, "1.5"}, {22, "1.6"}, {23, "1.7"}};
  std::string script =
      "new-document 210 110\n"
      "send DocProbe \"rect 20 30 40 50\"\n"
      "send DocProbe \"guide 5 5 200 100\"\n"
      "save doc.tsd\n"
      "send DocProbe \"rect 60 30 10 10\"\n";  // modified after the save
  for (const auto& v : versions) {
    script += "send DocProbe \"export v" + std::to_string(v.comp) + ".pdf " +
              std::to_string(v.comp) + "\"\n";
  }
  HostRun run = RunHost(dir, script);
  ASSERT_EQ(run.status, 0) << run.err;

  for (const auto& v : versions) {
    SCOPED_TRACE(v.version);
    fs::path pdf = dir.path() / ("v" + std::to_string(v.comp) + ".pdf");
    tstest::ProgramRun info = Tool(dir, {"pdfinfo", "-box", pdf.string()});
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(Info(info.out, "PDF version"), v.version);
    EXPECT_EQ(Info(info.out, "Pages"), "1");
    EXPECT_EQ(Info(info.out, "Page size"), "210 x 110 pts");
    // With the default bleed of 0, the media, trim and bleed boxes all equal the 210 by 110 page.
    for (const char* box : {"MediaBox", "TrimBox", "BleedBox"}) {
      EXPECT_EQ(Info(info.out, box), "0.00 0.00 210.00 110.00") << box;
    }
    // qpdf --check exits 0 only when it finds the file's structure sound.
    EXPECT_EQ(Tool(dir, {"qpdf", "--check", pdf.string()}).status, 0);
  }
  // The page draws the plain paths and not the guide.
  tstest::ProgramRun qdf = Tool(
      dir, {"qpdf", "--qdf", "--object-streams=disable", (dir.path() / "v20.pdf").string(), "-"});
  std::string moves;
  for (std::size_t at = 0, end; at < qdf.out.size(); at = end + 1) {
    end = qdf.out.find('\n', at);
    if (end == std::string::npos) end = qdf.out.size();
    const std::string line = qdf.out.substr(at, end - at);
    // Each drawn path begins with one moveto line ending in " m".
    if (line.ends_with(" m")) moves += line + "\n";
  }
  // The two rectangles start at (20, 30) and (60, 30); the guide's start at (5, 5) must not
  // appear.
  EXPECT_EQ(moves, "20 30 m\n60 30 m\n");

  // A copy: the document keeps its path and its modified flag.
  const json& d = run.Doc(0);
  const std::string path = d["path"];  // a Windows path under Wine
  // Only the last path component is compared, since the separator differs under Wine.
  EXPECT_EQ(path.substr(path.find_last_of("/\\") + 1), "doc.tsd");
  EXPECT_TRUE(d["modified"]);
  // The whole block of each played action is in the dump, in the order set.
  const json& actions = run.state["actions"];
  // actions[1] is the v19 copy, so actions[2] below is the v20 one.
  ASSERT_EQ(actions.size(), 6u);  // makeGuide, then the five copies
  const json& params = actions[2]["params"];
  // The count includes the five keys the probe adds only when the host's major version is above
  // 13.
  ASSERT_EQ(params.size(), 61u);
  EXPECT_EQ(params[0], json::parse(R"({"key": "optn", "kind": "integer", "value": 0})"));
  // comp is the third key set, and its value 20 is this copy's COMP argument.
  EXPECT_EQ(params[2], json::parse(R"({"key": "comp", "kind": "enumerated",
                                       "name": "Compatibility", "value": 20})"));
  EXPECT_EQ(params[32], json::parse(R"({"key": "brht", "kind": "integer", "value": 0})"));
  EXPECT_EQ(params[53]["key"], "name");
  // smab is the last of the five keys set only above version 13.
  EXPECT_EQ(params[60]["key"], "smab");
  // The probe disposes of each block after playing it.
  EXPECT_EQ(run.state["outstanding"]["paramBlocks"], 0);
}

TEST(HostDocuments, SaveACopyAsBoxesFollowArtboardBleedAndHostVersion) {
  const struct {
    const char* hostVersion;
    const char* pageSize;
    const char* trim;
    const char* media;
  } cases[] = {
      // Artboard 0 is 220 x 120 after the resize; the bleed is 3 on each side.
      {"15", "226 x 126 pts", "3.00 3.00 223.00 123.00", "0.00 0.00 226.00 126.00"},
      // Below 14 the page is the document's page size, 210 x 110.
      {"13", "216 x 116 pts", "3.00 3.00 213.00 113.00", "0.00 0.00 216.00 116.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostVersion);
    tstest::TempDir dir;
    HostRun run = RunHost(dir,
                          "new-document 210 110\n"
                          "send DocProbe \"artboard -5 115 215 -5\"\n"
                          "send DocProbe \"export out.pdf 21 3\"\n",
                          {"--host-version", c.hostVersion});
    ASSERT_EQ(run.status, 0) << run.err;
    tstest::ProgramRun info = Tool(dir, {"pdfinfo", "-box", (dir.path() / "out.pdf").string()});
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(Info(info.out, "Page size"), c.pageSize);
    EXPECT_EQ(Info(info.out, "TrimBox"), c.trim);
    EXPECT_EQ(Info(info.out, "MediaBox"), c.media);
    EXPECT_EQ(Info(info.out, "BleedBox"), c.media);
    EXPECT_EQ(run.state["actions"][0]["params"].size(),
              std::string(c.hostVersion) == "13" ? 56u : 61u);
  }
}

TEST(HostDocuments, SaveACopyAsFailures) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir,
                        "send DocProbe \"export none.pdf 20\"\n"  // no document: no block used
                        "new-document 210 110\n"
                        "send DocProbe \"export bad-version.pdf 24\"\n"
                        "send DocProbe \"export missing/dir/x.pdf 20\"\n"
                        "send DocProbe \"export failed.pdf 20\"\n"
                        "send DocProbe \"play adobe_makeGuide\"\n",
                        {"--fail-action", "adobe_saveACopyAs=FILE"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Code(0), "DOC?");
  // The forced failure hides both the bad version and the missing folder.
  for (std::size_t i : {1, 2, 3}) EXPECT_EQ(run.Code(i), "FILE") << i;
  // The forced failure applies only to the action it names.
  EXPECT_EQ(run.Code(4), "0");  // only the named action fails
  for (const char* f : {"none.pdf", "bad-version.pdf", "failed.pdf"}) {
    // missing/dir/x.pdf is not checked, because its folder does not exist.
    EXPECT_FALSE(fs::exists(dir.path() / f)) << f;
  }

  // Reuses the folder without --fail-action, so the host checks the block itself.
  HostRun real = RunHost(dir,
                         "new-document 210 110\n"
                         "send DocProbe \"export bad-version.pdf 24\"\n"
                         "send DocProbe \"export missing/dir/x.pdf 20\"\n");
  // 24 lies outside the Compatibility values the host accepts, so the host refuses the block with
  // PARM.
  EXPECT_EQ(real.Code(0), "PARM");
  EXPECT_EQ(real.Code(1), "FILE");
  EXPECT_NE(real.err.find("adobe_saveACopyAs"), std::string::npos) << real.err;
  EXPECT_FALSE(fs::exists(dir.path() / "bad-version.pdf"));
  // A refused action is still recorded in the dump, together with its code.
  EXPECT_EQ(real.state["actions"][0]["code"], "PARM");
}

TEST(HostDocuments, IccProfileIsAcceptedAndOtherBytesRefused) {
  const fs::path profiles = "/usr/share/color/icc";
  // The profiles come from the system's ICC folder, which the test needs installed.
  ASSERT_TRUE(fs::exists(profiles / "sRGB.icc")) << "install icc-profiles-free";
  tstest::TempDir dir;
  // Plain text of more than 200 bytes, which the host must refuse as a profile.
  tstest::WriteFile(dir.path() / "notes.txt", std::string(200, 'x') + "\nnot a profile\n");
  HostRun run = RunHost(dir,
                        "new-document 210 110\n"
                        "send DocProbe \"profile rgb " +
                            tstest::SystemPath(profiles / "sRGB.icc") +
                            "\"\n"
                            "send DocProbe \"profile gray " +
                            tstest::SystemPath(profiles / "Gray.icc") +
                            "\"\n"
                            "send DocProbe \"profile cmyk " +
                            tstest::SystemPath(profiles / "Gray.icc") +
                            "\"\n"  // a grey profile is no CMYK profile
                            "send DocProbe \"profile rgb " +
                            tstest::SystemPath(dir.path() / "notes.txt") + "\"\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Code(0), "0");
  EXPECT_EQ(run.Code(1), "0");
  // The gray profile is refused in the cmyk slot, so that slot stays empty.
  EXPECT_EQ(run.Code(2), "PRF?");
  // The text file fails in CreateProfileFromBytes before any slot is set, so rgb keeps sRGB.
  EXPECT_EQ(run.Code(3), "PRF?");
  const json& p = run.Doc(0)["profiles"];
  EXPECT_EQ(p["rgb"]["space"], "RGB");
  // The probe reads the whole file, and the dump shows every byte was kept.
  EXPECT_EQ(p["rgb"]["length"], fs::file_size(profiles / "sRGB.icc"));
  EXPECT_FALSE(p["rgb"]["description"].get<std::string>().empty());
  EXPECT_EQ(p["gray"]["space"], "GRAY");
  EXPECT_TRUE(p["cmyk"].is_null());
  // The probe disposes of each profile it created, including after a refused slot.
  EXPECT_EQ(run.state["outstanding"]["profiles"], 0);
}

TEST(HostDocuments, SavedDocumentOpensUnchanged) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir,
                        "new-document 595.5 842\n"
                        "send DocProbe \"put Tessaline5SLUGData \\\"quoted\\\\text\\\"\"\n"
                        "send DocProbe \"rect 0.1 0.2 33.3 44.4\"\n"
                        "send DocProbe \"guide 5 5 200 100 trim\"\n"
                        "send DocProbe \"artboard -3 845 598.5 -3\"\n"
                        "send DocProbe \"profile rgb /usr/share/color/icc/sRGB.icc\"\n"
                        "save saved.tsd\n"
                        "open saved.tsd\n"
                        "send DocProbe path\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // Opening adds a second document instead of replacing the saved one.
  ASSERT_EQ(run.state["documents"].size(), 2u);
  json saved = run.Doc(0), opened = run.Doc(1);
  EXPECT_FALSE(saved["modified"]);
  EXPECT_FALSE(opened["modified"]);
  EXPECT_TRUE(opened["current"]);
  EXPECT_EQ(opened["path"], saved["path"]);
  // path runs on the opened document, which is current after the open.
  EXPECT_NE(run.out.find("probe: path " + saved["path"].get<std::string>()), std::string::npos);
  EXPECT_EQ(saved["dictionary"].size(), 1u);
  EXPECT_EQ(saved["art"].size(), 2u);
  ASSERT_FALSE(saved["profiles"]["rgb"].is_null());
  // Everything but the handles and the preview file is the same.
  for (json* d : {&saved, &opened}) {
    d->erase("handle");
    d->erase("current");
    d->erase("preview");
    for (json& a : (*d)["art"]) a.erase("handle");
  }
  // Every other field must survive the round trip: page, artboard, dictionary with its quoted
  // text, both paths and the rgb profile.
  EXPECT_EQ(saved, opened);
}

TEST(HostDocuments, OpenRefusesDamagedFiles) {
  const char* good =
      "tessaline-host-document 1\ntitle \"t\"\npage 10 10\nartboard 0 10 10 0\n"
      "art 2 0 1\nsegment 1 1 1 1 1 1 0\nend\n";
  const struct {
    const char* name;
    std::string text;
    const char* reason;  // after the file's name in the refusal
  } cases[] = {
      {"good", good, ""},
      {"no-end", std::string(good).substr(0, std::string(good).size() - 4), "no end record"},
      {"bad-magic", "tessaline-host-document 2\npage 10 10\nartboard 0 10 10 0\nend\n",
       "line 1: not a tessaline-host document of version 1"},
      {"nan", "tessaline-host-document 1\npage nan 10\nartboard 0 10 10 0\nend\n",
       "line 2: bad number nan"},
      {"no-artboard", "tessaline-host-document 1\npage 10 10\nend\n", "no page or no artboard"},
      {"segment-first", "tessaline-host-document 1\npage 10 10\nsegment 1 1 1 1 1 1 0\nend\n",
       "line 3: segment before art"},
      {"bad-base64",
       "tessaline-host-document 1\npage 10 10\nartboard 0 10 10 0\n"
       "entry \"k\" binary \"a\"\nend\n",
       "line 4: base64"},
      {"bad-profile",
       "tessaline-host-document 1\npage 10 10\nartboard 0 10 10 0\n"
       "profile rgb \"aGVsbG8=\"\nend\n",
       "line 4: bad profile"},
      {"bad-attr",
       "tessaline-host-document 1\npage 10 10\nartboard 0 10 10 0\n"
       "art 2 4096 0\nend\n",
       "line 4: bad integer 4096"},
      {"open-quote", "tessaline-host-document 1\ntitle \"t\npage 10 10\nartboard 0 10 10 0\nend\n",
       "line 2: bad line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tstest::TempDir dir;
    tstest::WriteFile(dir.path() / "in.tsd", c.text);
    HostRun run = RunHost(dir, "open in.tsd");
    if (std::string(c.name) == "good") {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.state["documents"].size(), 1u);
    } else {
      // The host stops on the refused file with status 1 and names the file and its reason.
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("in.tsd: " + std::string(c.reason)), std::string::npos) << run.err;
      // The dump line after the open never ran, so run.state stayed null.
      EXPECT_FALSE(run.state.is_object());  // the script stopped before its dump
    }
  }
}

TEST(HostDocuments, StateDumpWritesAnSvgPreviewOfEachDocument) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir,
                        "new-document 210 110\n"
                        "send DocProbe \"rect 20 30 40 50\"\n"
                        "send DocProbe \"guide 5 5 200 100\"\n"
                        "new-document 100 100\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // The preview is named after the dump file and the document's number, counting from 1.
  EXPECT_EQ(run.Doc(0)["preview"], "state-doc1.svg");
  std::string svg = tstest::ReadFile(dir.path() / "state-doc1.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("class=\"artboard\" x=\"0\" y=\"0\" width=\"210\" height=\"110\""),
            std::string::npos)
      << svg;
  // Paths in the SVG use the document's coordinates, so the rectangle still starts at 20 30.
  EXPECT_NE(svg.find("class=\"art\" d=\"M20 30"), std::string::npos) << svg;
  EXPECT_NE(svg.find("class=\"guide\" d=\"M5 5"), std::string::npos) << svg;
  // The second document gets its own preview file, even though it holds no art.
  EXPECT_TRUE(fs::exists(dir.path() / "state-doc2.svg"));
}

}  // namespace

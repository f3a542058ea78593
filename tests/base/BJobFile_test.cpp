// The job file: the "JOB5" stream under each flag set, the boxes, the
// export reply and the page-item report.
#include "Base/BJobFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "datastruct/CheckDefinitions.h"
#include "support/TestSupport.h"
#include "utils/UKeyStream.h"
#include "utils/umessage.h"

namespace {

// An absolute path of this system: "/..." on POSIX, "C:/..." on Windows
// (which has no paths rooted at a single "/").
std::string Abs(const char* rest) {
#if defined(_WIN32)
  return std::string("C:/") + rest;
#else
  return std::string("/") + rest;
#endif
}

using tsu::Key;
using tsu::Rect2D;
using tsu::UKeyInStream;
using tsu::UKeyOutStream;

// Each test starts and ends with the check definitions reset, because deserialising replaces a
// definitions message read back through tsd::DefinitionsMessage() rather than from the job, so one
// test's read would otherwise carry into the next.
class BJobFileTest : public ::testing::Test {
 protected:
  void SetUp() override { tsd::ResetCheckDefinitions(); }
  void TearDown() override { tsd::ResetCheckDefinitions(); }
};

// Builds a rectangle from origin and size through tsu::Set, so boxes can be written as R(x, y, w,
// h) and compared with EXPECT_EQ.
Rect2D R(double x, double y, double w, double h) {
  Rect2D r;
  tsu::Set(r, x, y, w, h);
  return r;
}

// Binary mode keeps newline translation from altering the key-stream bytes on any platform; the
// flags choose which member groups are written, as StreamLayoutUnderEachFlagSet shows.
std::string Serialise(BJobFile& job, std::int32_t flags) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  job.Serialise(out, flags);
  return out.str();
}

// Reading and writing flags need not match; the ticket test reads a kJobTicket stream with
// kJobDetails.
void Deserialise(const std::string& bytes, BJobFile& job, std::int32_t flags) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  job.Deserialise(in, flags);
}

// Returns the new destination so callers can chain further setters, as Fill and the export test
// do.
BDestination* AddDestination(BGroup& g, double width, double depth) {
  BDestination* d = g.NewDestination();
  d->SetWidth(width);
  d->SetDepth(depth);
  return d;
}

// A job with every member set to something other than its default.
void Fill(BJobFile& job) {
  // The paths go through Abs because reading discards a path that is not absolute, so relative
  // ones would not survive a round trip; the single group is selected so the round trip can check
  // that the selection is kept.
  job.setJobId("JOB-1");
  job.setJobStyle(5);
  job.setDocumentName("C:/docs/ad.ai");
  job.setSn("sn");
  job.setLn("ln");
  job.setBleedBox(R(1, 2, 220, 120));
  job.setTrimBox(R(3, 4, 200, 100));
  job.setTypeArea(R(5, 6, 180, 80));
  job.setBleedH(3);
  job.setBleedV(4);
  job.setTrimWidth(200);
  job.setTrimDepth(100);
  job.setSe(true);
  job.setCz(true);
  job.setNp(2);
  job.setCp(3);
  job.setLc(1);
  job.setTf(Abs("t/tf"));
  job.setFs(Abs("t/fs"));
  job.setPd(Abs("t/pd"));
  job.setPi(Abs("t/pi"));
  job.pageRanges().AppendPage("src", BPageRange::kSequence, 4);
  job.absolutePageRanges().AppendPages(1, 2);
  auto* e = new BExportedDestination(9);
  e->Pages().AppendPages(1, 1);
  job.exportedDestinations().Insert(e);
  BGroup* g = job.groups().NewGroup();
  AddDestination(*g, 200, 100)->SetIdentifier("A");
  job.groups().SelectGroup(g);
}

// The keys of the outer record and of "JJ", in stream order, with types.
std::string Layout(const std::string& bytes) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  UKeyInStream r(in);
  UKeyInStream::Item item;
  std::string s;
  std::uint16_t record = 0;  // the top-level record being walked
  while (r.iterate(item)) {
    // A depth-0 item with a nonzero key opens a new top-level record, so later depth-1 items can
    // be attributed to it.
    if (item.depth == 0 && item.key != 0) record = item.key;
    // Items with key 0, anything nested below depth 1, and depth-1 items of records other than
    // "JJ" are dropped, so the result lists only the outer keys and the direct members of "JJ".
    if (item.key == 0 || item.depth > 1 || (item.depth == 1 && record != Key("JJ"))) continue;
    // Two-letter keys are rebuilt from the high and low byte of the 16-bit key.
    std::string key{static_cast<char>(item.key >> 8), static_cast<char>(item.key & 0xFF)};
    // Key 0xC0DE is not two printable letters and is shown as "V".
    if (item.key == 0xC0DE) key = "V";
    // Each entry reads like "RB(7) ", the key followed by its type number.
    s += key + "(" + std::to_string(item.type) + ") ";
  }
  return s;
}

// Folds the bytes most significant first, so the bytes 0x01 0x02 give 258; with more than eight
// bytes the leading ones would be shifted out.
std::uint64_t BigEndian(const std::string& value) {
  std::uint64_t v = 0;
  for (unsigned char b : value) v = (v << 8) | b;
  return v;
}

TEST_F(BJobFileTest, StreamLayoutUnderEachFlagSet) {
  BJobFile job;
  Fill(job);
  const std::string head =
      "ID(2) V(2) JJ(6) St(2) Pv(5) SS(5) DN(5) SN(5) LN(5) RB(7) RT(7) RY(7) ";
  const std::string sizes = "LH(4) LV(4) Lw(4) Ld(4) SE(1) CZ(1) ";
  const std::string details = "NP(2) CP(2) LC(2) TF(5) FS(5) PD(5) PI(5) LX(6) PR(6) EL(6) ";
  // With flags 0 only the head and the group list are written; kJobTicket adds the sizes block
  // after "RY", and kJobDetails adds the details block after the sizes.
  EXPECT_EQ(Layout(Serialise(job, 0)), head + "GG(6) ");
  EXPECT_EQ(Layout(Serialise(job, kJobTicket)), head + sizes + "GG(6) ");
  EXPECT_EQ(Layout(Serialise(job, kJobDetails)), head + sizes + details + "GG(6) ");

  // The desktop application's form adds "Dp" before "JJ" and "SR" after "GG".
  umessage definitions;
  // One entry keeps the message from being empty.
  definitions.add("x", 1);
  std::ostringstream out(std::ios::out | std::ios::binary);
  // Passing the same message as both definitions and check settings is enough to make both extra
  // records appear.
  job.Serialise(out, kJobTicket, &definitions, &definitions);
  // head.substr(11) drops the leading "ID(2) V(2) ", which is 6 + 5 = 11 characters, so "Dp(8) "
  // lands between the outer keys and "JJ".
  EXPECT_EQ(Layout(out.str()), "ID(2) V(2) Dp(8) " + head.substr(11) + sizes + "GG(6) SR(8) ");

  // The identifier and the version text.
  std::string bytes = Serialise(job, kJobTicket);
  std::istringstream in(bytes);
  UKeyInStream r(in);
  std::uint32_t id = 0;
  // select_key positions the reader on the outer "ID" item before read; the version lives inside
  // "JJ", so the reader must enter that record first.
  r.select_key(Key("ID"));
  r.read(id);
  EXPECT_EQ(id, 0x4A4F4235u);
  r.begin_record(Key("JJ"));
  ustring version;
  r.select_key(Key("Pv"));
  r.read(version);
  EXPECT_EQ(version, "750");
}

TEST_F(BJobFileTest, DetailsRoundTripKeepsEveryMember) {
  BJobFile job;
  Fill(job);
  BJobFile back;
  // Written and read with kJobDetails, the widest flag set here, so every member Fill set must
  // come back.
  Deserialise(Serialise(job, kJobDetails), back, kJobDetails);
  EXPECT_EQ(back.jobId(), "JOB-1");
  EXPECT_EQ(back.jobStyle(), 5);
  EXPECT_EQ(back.documentName(), "C:/docs/ad.ai");
  EXPECT_EQ(back.sn(), "sn");
  EXPECT_EQ(back.ln(), "ln");
  EXPECT_EQ(back.bleedBox(), R(1, 2, 220, 120));
  EXPECT_EQ(back.trimBox(), R(3, 4, 200, 100));
  EXPECT_EQ(back.typeArea(), R(5, 6, 180, 80));
  EXPECT_EQ(back.bleedH(), 3);
  EXPECT_EQ(back.bleedV(), 4);
  EXPECT_EQ(back.trimWidth(), 200);
  EXPECT_EQ(back.trimDepth(), 100);
  EXPECT_TRUE(back.se());
  EXPECT_TRUE(back.cz());
  EXPECT_EQ(back.np(), 2);
  EXPECT_EQ(back.cp(), 3);
  EXPECT_EQ(back.lc(), 1);
  EXPECT_EQ(back.tf(), Abs("t/tf"));
  EXPECT_EQ(back.fs(), Abs("t/fs"));
  EXPECT_EQ(back.pd(), Abs("t/pd"));
  EXPECT_EQ(back.pi(), Abs("t/pi"));
  ASSERT_EQ(back.pageRanges().size(), 1u);
  EXPECT_EQ(back.pageRanges().at(0).Source(), "src");
  ASSERT_EQ(back.absolutePageRanges().size(), 1u);
  EXPECT_EQ(back.absolutePageRanges().at(0).PageCount(), 2);
  ASSERT_EQ(back.exportedDestinations().Count(), 1u);
  EXPECT_EQ(back.exportedDestinations().at(0).Identifier(), 9);
  ASSERT_EQ(back.groups().Count(), 1u);
  EXPECT_TRUE(back.groups().at(0).Selected());
  EXPECT_EQ(back.groups().at(0).at(0).Identifier(), "A");
  // A destination read from the stream points back at the job that read it, not at the one that
  // wrote it.
  EXPECT_EQ(back.groups().at(0).at(0).Job(), &back);
}

TEST_F(BJobFileTest, TicketRoundTripKeepsOnlyTheTicketMembers) {
  BJobFile job;
  Fill(job);
  BJobFile back;
  Deserialise(Serialise(job, kJobTicket), back, kJobTicket);
  EXPECT_EQ(back.trimBox(), R(3, 4, 200, 100));
  EXPECT_EQ(back.bleedH(), 3);
  EXPECT_EQ(back.trimDepth(), 100);
  EXPECT_TRUE(back.se());
  EXPECT_TRUE(back.cz());
  EXPECT_EQ(back.groups().Count(), 1u);
  // Members outside the ticket set keep their defaults: empty texts, np and cp of 1, lc of 0 and
  // empty page lists.
  EXPECT_EQ(back.documentName(), "");
  EXPECT_EQ(back.tf(), "");
  EXPECT_EQ(back.np(), 1);
  EXPECT_EQ(back.cp(), 1);
  EXPECT_EQ(back.lc(), 0);
  EXPECT_TRUE(back.pageRanges().empty());
  EXPECT_TRUE(back.absolutePageRanges().empty());
  EXPECT_TRUE(back.exportedDestinations().empty());

  // "DN" is in the stream but read only with kJobDetails.
  BJobFile details;
  // The same kJobTicket bytes, but read with kJobDetails.
  Deserialise(Serialise(job, kJobTicket), details, kJobDetails);
  EXPECT_EQ(details.documentName(), "C:/docs/ad.ai");
}

TEST_F(BJobFileTest, JobIdIsGeneratedOnceWhenEmpty) {
  BJobFile job;
  // Serialising a job with an empty id assigns it one as a side effect.
  Serialise(job, kJobTicket);
  std::string id = job.jobId().str();
  // The id must be 36 characters with dashes at 8, 13, 18 and 23 and only digits or upper-case A
  // to F elsewhere.
  ASSERT_EQ(id.size(), 36u);
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(id[i], '-') << id;
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F'))
          << id;
    }
  }
  // A second write, even under other flags, keeps the id already assigned.
  Serialise(job, kJobDetails);
  EXPECT_EQ(job.jobId(), id);
  BJobFile other;
  Serialise(other, kJobTicket);
  // Each new job gets its own id.
  EXPECT_NE(other.jobId(), id);
}

TEST_F(BJobFileTest, RectanglesNullInfiniteAndCentred) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Rect2D bleed, trim, type;
    Rect2D bleedBack, trimBack, typeBack;
  };
  const Rect2D null = tsu::NullRect;
  // In the third case the 220 by 120 bleed box at the origin comes back at (-110, -60), moved by
  // half its size, and the other two likewise; in the fourth the type area sits at x 1, so no box
  // moves.
  for (const Case& c : {
           // Unset stays unset.
           Case{null, null, null, null, null, null},
           // An infinite corner reads as unset.
           Case{R(0, inf, 5, 5), R(1, 1, 2, 2), R(-inf, 0, 1, 1), null, R(1, 1, 2, 2), null},
           // All three at the origin: centred.
           Case{R(0, 0, 220, 120), R(0, 0, 200, 100), R(0, 0, 180, 80), R(-110, -60, 220, 120),
                R(-100, -50, 200, 100), R(-90, -40, 180, 80)},
           // One elsewhere: none is moved.
           Case{R(0, 0, 220, 120), R(0, 0, 200, 100), R(1, 0, 180, 80), R(0, 0, 220, 120),
                R(0, 0, 200, 100), R(1, 0, 180, 80)},
       }) {
    BJobFile job;
    job.setBleedBox(c.bleed);
    job.setTrimBox(c.trim);
    job.setTypeArea(c.type);
    BJobFile back;
    // The boxes are normalised on the ticket round trip, so the expected values are those read
    // back.
    Deserialise(Serialise(job, kJobTicket), back, kJobTicket);
    EXPECT_EQ(back.bleedBox(), c.bleedBack);
    EXPECT_EQ(back.trimBox(), c.trimBack);
    EXPECT_EQ(back.typeArea(), c.typeBack);
  }
}

TEST_F(BJobFileTest, ReadingLeavesAbsentMembersAndSkipsUnknownKeys) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  {
    // The writer lives in its own scope so it is finished before out.str() is taken; "Zz" goes
    // before "JJ" to show unknown outer keys are skipped.
    UKeyOutStream w(out, BJobFile::kStreamId);
    w.set_key(Key("Zz")).write("unknown");
    w.begin_record(Key("JJ"));
    w.set_key(Key("SN")).write("only");
    w.set_key(Key("FS")).write("relative/path");
    w.set_key(Key("TF")).write("");
    w.set_key(Key("PD")).write(Abs("abs//"));
    w.end();
  }
  BJobFile job;
  // The job is given values the stream does not carry, to show which of them survive the read.
  job.setLn("kept");
  job.setTf(Abs("was/set"));
  job.setPi(Abs("kept"));
  job.setNp(7);
  job.groups().NewGroup();
  Deserialise(out.str(), job, kJobDetails);
  EXPECT_EQ(job.sn(), "only");
  // LN, NP and PI are absent from the stream and keep their values, while SN is replaced.
  EXPECT_EQ(job.ln(), "kept");
  EXPECT_EQ(job.np(), 7);
  EXPECT_EQ(job.fs(), "");  // not an absolute path
  EXPECT_EQ(job.tf(), "");  // an empty text clears
  // Trailing slashes are dropped: Abs("abs//") reads as Abs("abs").
  EXPECT_EQ(job.pd(), Abs("abs"));
  EXPECT_EQ(job.pi(), Abs("kept"));
  EXPECT_TRUE(job.groups().empty());  // the group list is always read
  EXPECT_EQ(job.trimBox(), tsu::NullRect);
}

TEST_F(BJobFileTest, BadStreamsAndDamagedPayloads) {
  BJobFile job;
  Fill(job);
  // A stream already in a failed state is left unread: no exception, and the filled job keeps its
  // id.
  std::istringstream failed("whatever");
  failed.setstate(std::ios::failbit);
  job.Deserialise(failed, kJobDetails);
  EXPECT_EQ(job.jobId(), "JOB-1");

  // Empty input, text that is no key stream, and a valid stream cut to 40 bytes must each throw
  // std::runtime_error with the "UKeyInStream: " prefix; finishing without a throw counts as a
  // failure.
  for (const std::string& bytes : {std::string(), std::string("JOB5 not a stream"),
                                   Serialise(job, kJobDetails).substr(0, 40)}) {
    BJobFile fresh;
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    try {
      fresh.Deserialise(in, kJobDetails);
      ADD_FAILURE() << "no error for " << bytes.size() << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("UKeyInStream: ")) << e.what();
    }
  }
}

TEST_F(BJobFileTest, DefinitionsAndCheckSettingsFromTheStream) {
  umessage definitions;
  umessage check;
  check.add("type", "limitsHigh");
  definitions.add("PDFVersionTooHigh", std::make_shared<umessage>(check));
  umessage settings;
  umessage entry;
  // One settings entry names the "PDFVersionTooHigh" definition and carries a fault of 1.4.
  entry.add("problem", "PDFVersionTooHigh");
  entry.add("fault", 1.4);
  settings.add_array("settings", entry);

  BJobFile job;
  job.setJobId("J");
  std::ostringstream out(std::ios::out | std::ios::binary);
  job.Serialise(out, kJobDetails, &definitions, &settings);
  const std::string bytes = out.str();

  BJobFile ticket;
  // Even a kJobTicket read replaces the definitions message with the one in "Dp".
  Deserialise(bytes, ticket, kJobTicket);
  EXPECT_EQ(tsd::DefinitionsMessage(), definitions);
  EXPECT_TRUE(ticket.checkSettings().empty());  // "SR" only with kJobDetails

  BJobFile details;
  Deserialise(bytes, details, kJobDetails);
  ASSERT_EQ(details.checkSettings().count(), 1u);
  EXPECT_EQ(details.checkSettings().at(0).Type(), tsd::eSettingType_LimitsHigh);
  // The limitsHigh type from the definition reaches the read setting, and its fault 1.4 is
  // reported as the required PDF version.
  EXPECT_DOUBLE_EQ(details.checkSettings().RequiredPDFVersion(), 1.4);

  // Every read replaces the definitions message: empty without "Dp".
  BJobFile plain;
  // Written without definitions, so the stream has no "Dp".
  Deserialise(Serialise(plain, kJobDetails), plain, kJobDetails);
  EXPECT_TRUE(tsd::DefinitionsMessage().empty());
}

TEST_F(BJobFileTest, ComputeBoxes) {
  struct Dest {
    int group;
    double width, depth, bleed, indent;
  };
  struct Case {
    const char* name;
    bool cz;
    int selected;  // -1: none
    std::vector<Dest> destinations;
    Rect2D bleed, trim, type;
  };
  // The type area starts as kept; every case with zero indents leaves it so.
  const Rect2D kept = R(9, 9, 9, 9);
  for (const Case& c : {
           // With no selected group the bleed and trim boxes become zero-size at the origin and
           // the type area is untouched.
           Case{"none selected",
                false,
                -1,
                {{0, 210, 100, 0, 0}},
                R(0, 0, 0, 0),
                R(0, 0, 0, 0),
                kept},
           Case{"smallest trim, no bleed",
                false,
                0,
                {{0, 210, 100, 0, 0}, {0, 200, 120, 0, 0}, {1, 100, 50, 0, 0}},
                R(0, 0, 200, 100),
                R(0, 0, 200, 100),
                kept},
           Case{"bleed and type area",
                false,
                1,
                {{0, 300, 300, 9, 9}, {1, 200, 100, 3, 10}, {1, 190, 90, 0, 20}},
                R(0, 0, 206, 106),
                R(0, 0, 190, 90),
                R(0, 0, 150, 50)},
           Case{"all groups, widest outer size",
                true,
                0,
                {{0, 200, 100, 0, 0}, {1, 100, 150, 5, 0}},
                R(0, 0, 200, 160),
                R(0, 0, 100, 100),
                kept},
       }) {
    BJobFile job;
    job.setCz(c.cz);
    job.setTypeArea(kept);
    // Two groups are always created; each destination is placed by its group index.
    BGroup* groups[2] = {job.groups().NewGroup(), job.groups().NewGroup()};
    for (const Dest& d : c.destinations) {
      BDestination* dest = AddDestination(*groups[d.group], d.width, d.depth);
      dest->SetBleeds(d.bleed, d.bleed, d.bleed, d.bleed);
      dest->SetTypeIndents(d.indent, d.indent, d.indent, d.indent);
    }
    job.groups().SelectGroup(c.selected < 0 ? nullptr : groups[c.selected]);
    job.ComputeBoxes();
    EXPECT_EQ(job.bleedBox(), c.bleed) << c.name;
    EXPECT_EQ(job.trimBox(), c.trim) << c.name;
    EXPECT_EQ(job.typeArea(), c.type) << c.name;
  }
}

TEST_F(BJobFileTest, ExportReplyMarksTheSelectedGroupAndMovesOn) {
  BJobFile job;
  job.setJobId("J");
  BGroup* first = job.groups().NewGroup();
  // The first group holds one destination already exported and one not.
  AddDestination(*first, 200, 100)->SetExported(true);
  AddDestination(*first, 210, 110);
  BGroup* second = job.groups().NewGroup();
  AddDestination(*second, 100, 50);
  job.groups().SelectGroup(first);

  std::ostringstream out(std::ios::out | std::ios::binary);
  job.WriteExportReply(out);
  BJobFile reply;
  Deserialise(out.str(), reply, kJobDetails);
  // Only the selected group goes into the reply, and of it only the destination not yet exported,
  // width 210.
  ASSERT_EQ(reply.groups().Count(), 1u);
  ASSERT_EQ(reply.groups().at(0).Count(), 1u);
  EXPECT_EQ(reply.groups().at(0).at(0).Width(), 210);
  EXPECT_FALSE(reply.groups().at(0).at(0).Exported());  // as it stood when written

  // After writing, the selected group counts as all exported, the next group is selected, and the
  // boxes are recomputed for it: 100 by 50.
  EXPECT_TRUE(first->AllExported());
  EXPECT_TRUE(second->Selected());
  EXPECT_FALSE(first->Selected());
  EXPECT_EQ(job.trimBox(), R(0, 0, 100, 50));

  // Nothing left to export: the selection stays.
  std::ostringstream again(std::ios::out | std::ios::binary);
  // The first of these calls exports the second group's one destination; with no group after it
  // the selection stays, and the second call finds nothing left.
  job.WriteExportReply(again);
  job.WriteExportReply(again);
  EXPECT_TRUE(second->Selected());
  EXPECT_TRUE(second->AllExported());
}

TEST_F(BJobFileTest, PageItemReport) {
  tstest::TempDir dir;
  BJobFile job;
  job.setPi((dir.path() / "report.bin").string());
  // Absolute ranges 1-2, 5-6 and 9-10.
  for (int first : {1, 5, 9}) job.absolutePageRanges().AppendPages(first, 2);
  auto& set = job.pageItemSet(0);
  // Three flatteners: two for page 2 and one for page 5.
  for (auto [page, value] : {std::pair{2, 1.0}, {2, 2.0}, {5, 3.0}}) {
    auto f = std::make_shared<BTransparencyFlattener>(page);
    f->SetValue(0, value);
    set.pageFlatteners.push_back(f);
  }
  job.WritePageItemReport();
  std::string bytes = tstest::ReadFile(dir.path() / "report.bin");

  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  UKeyInStream r(in);
  UKeyInStream::Item item;
  std::string seen;
  // Each item is logged: "ID" for the identifier, key 0x0078 as a signed big-endian 32-bit number,
  // any other record by its numeric key, and key 3202 as a double of which only the first
  // character is kept; the else-if order keeps records out of the 3202 branch.
  while (r.iterate(item)) {
    if (item.key == Key("ID")) {
      seen += "ID ";
    } else if (item.key == 0x0078) {
      seen += "x" + std::to_string(static_cast<std::int32_t>(BigEndian(item.value))) + " ";
    } else if (item.type == tsu::UKeyStream::kRecord) {
      seen += std::to_string(item.key) + " ";
    } else if (item.key == 3202) {
      // Value 2.0 prints as "2.000000", so the entry is "v2".
      seen += "v" + std::to_string(std::bit_cast<double>(BigEndian(item.value))).substr(0, 1) + " ";
    }
  }
  // Page 2's last flattener is used; page 3 has none.
  EXPECT_EQ(seen, "10 x-2 140 x0 140 x1 140 180 v2 x2 140 ");

  // A path that cannot be opened writes nothing and reports nothing.
  job.setPi((dir.path() / "missing" / "report.bin").string());
  job.WritePageItemReport();
  // The missing directory is not created either.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace

// Destinations, groups, group lists and exported destinations: records,
// the older record forms, and the write flags.
#include "Base/BDestination.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "Base/BExportedDestination.h"
#include "Base/BGroup.h"
#include "Base/BJobFile.h"
#include "Base/UException.h"
#include "utils/UKeyStream.h"

namespace {

using tsu::Key;
using tsu::UKeyInStream;
using tsu::UKeyOutStream;

// The writer lives in an inner scope, so its lifetime ends before out.str() takes the bytes.
std::string Write(const std::function<void(UKeyOutStream&)>& body) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  {
    UKeyOutStream w(out, 0);
    body(w);
  }
  return out.str();
}

// Reads one destination from a record "Ds" written by `body`.
void ReadOne(const std::function<void(UKeyOutStream&)>& body, BDestination& d) {
  // The same record key "Ds" is opened on both sides, and ReadDestination then reads from inside
  // it.
  std::string bytes = Write([&](UKeyOutStream& w) {
    w.begin_record(Key("Ds"));
    body(w);
    w.end();
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  r.begin_record(Key("Ds"));
  d.ReadDestination(r);
}

// A key packs two characters with the first in the high byte, so Key("ID") turns back into "ID".
std::string KeyText(std::uint16_t key) {
  return std::string{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)};
}

// Bleeds and indents are set in the order left, right, top, bottom, matching the keys Bl Br Bt Bb.
// The asserted key order is the write order.
TEST(BDestination, RecordLayoutAndRoundTrip) {
  BDestination d;
  d.SetCC("cc");
  d.SetRC("rc");
  d.SetR1("r1");
  d.SetNC("nc");
  d.SetN1("n1");
  d.SetSC("sc");
  d.SetS1("s1");
  d.SetStyle(7);
  d.SetColourName("cmyk");
  d.SetColumns(3);
  d.SetNamedSize("1/2");
  d.SetWidth(100.25);
  d.SetDepth(50);
  d.SetExported(true);
  d.SetMediaLinkKey("mk");
  d.SetReadOnly(true);
  d.SetBleeds(1, 2, 3, 4);
  d.SetTypeIndents(5, 6, 7, 8);
  d.SetIdentifier("A12");
  d.UserFields().push_back({-1, "UP1", "fmt", "Title", "val", "extra", true});
  std::string bytes = Write([&](UKeyOutStream& w) {
    w.begin_record(Key("Ds"));
    d.WriteDestination(w);
    w.end();
  });

  std::istringstream in(bytes);
  UKeyInStream r(in);
  r.begin_record(Key("Ds"));
  std::string order;
  for (std::uint16_t key : r.keys()) order += KeyText(key) + " ";
  EXPECT_EQ(order,
            "CC RC R1 NC N1 SC S1 St CN Co NS SX SY Ex MK Ro Bl Br Bt Bb Tl Tr Tt Tb ID UF ");
  // Selecting "ID" first does not limit the read: ReadDestination still finds every field of the
  // record.
  r.select_key(Key("ID"));
  EXPECT_EQ(r.selected_type(), tsu::UKeyStream::kString);
  BDestination back;
  back.ReadDestination(r);
  EXPECT_EQ(back.CC(), "cc");
  EXPECT_EQ(back.RC(), "rc");
  EXPECT_EQ(back.R1(), "r1");
  EXPECT_EQ(back.N1(), "n1");
  EXPECT_EQ(back.S1(), "s1");
  EXPECT_EQ(back.Style(), 7);
  EXPECT_EQ(back.ColourName(), "cmyk");
  EXPECT_EQ(back.Columns(), 3);
  EXPECT_EQ(back.NamedSize(), "1/2");
  EXPECT_EQ(back.Width(), 100.25);
  EXPECT_EQ(back.Depth(), 50);
  EXPECT_TRUE(back.Exported());
  EXPECT_EQ(back.MediaLinkKey(), "mk");
  EXPECT_TRUE(back.ReadOnly());
  EXPECT_EQ(back.BleedLeft(), 1);
  EXPECT_EQ(back.BleedBottom(), 4);
  EXPECT_EQ(back.TypeIndentRight(), 6);
  EXPECT_EQ(back.TypeIndentTop(), 7);
  EXPECT_EQ(back.Identifier(), "A12");
  ASSERT_EQ(back.UserFields().size(), 1u);
  // The extra text is not carried; the index of a field read is -1.
  EXPECT_EQ(back.UserFields()[0], (BUserField{-1, "UP1", "fmt", "Title", "val", "", true}));
  // Outer sizes add the bleeds: 100.25 + 1 + 2 = 103.25 wide and 50 + 3 + 4 = 57 deep.
  EXPECT_EQ(back.OuterWidth(), 103.25);
  EXPECT_EQ(back.OuterDepth(), 57);
}

// Setting a code (RC, NC, SC) empties its name (R1, N1, S1). With no user fields, the UF block key
// is not written.
TEST(BDestination, NoUserFieldsNoBlockAndCodesEmptyTheirNames) {
  BDestination d;
  d.SetR1("r");
  d.SetN1("n");
  d.SetS1("s");
  d.SetRC("x");
  d.SetNC("y");
  d.SetSC("z");
  EXPECT_EQ(d.R1() + d.N1() + d.S1(), "");
  std::string bytes = Write([&](UKeyOutStream& w) { d.WriteDestination(w); });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  EXPECT_FALSE(r.has_key(BUserField::kBlockKey));

  // Reading empties the names the record does not carry.
  BDestination stale;
  stale.SetR1("old");
  ReadOne([](UKeyOutStream& w) { w.set_key(Key("RC")).write("rc"); }, stale);
  EXPECT_EQ(stale.RC(), "rc");
  EXPECT_EQ(stale.R1(), "");
}

// An identifier made only of digits is written as an integer, so "0042" reads back as "42" and ""
// as "0". A space or a sign keeps it a string. Reading replaces any earlier identifier.
TEST(BDestination, IdentifierIsWrittenAsANumberWhenAllDigits) {
  struct Case {
    const char* given;
    std::uint8_t type;
    const char* readBack;
  };
  for (const Case& c :
       {Case{"0042", tsu::UKeyStream::kInt, "42"}, Case{"", tsu::UKeyStream::kInt, "0"},
        Case{"7", tsu::UKeyStream::kInt, "7"}, Case{"A12", tsu::UKeyStream::kString, "A12"},
        Case{"12 ", tsu::UKeyStream::kString, "12 "}, Case{"-5", tsu::UKeyStream::kString, "-5"}}) {
    BDestination d;
    d.SetIdentifier(c.given);
    std::string bytes = Write([&](UKeyOutStream& w) { d.WriteDestination(w); });
    std::istringstream in(bytes);
    UKeyInStream r(in);
    r.select_key(Key("ID"));
    EXPECT_EQ(r.selected_type(), c.type) << c.given;
    BDestination back;
    back.SetIdentifier("stale");
    back.ReadDestination(r);
    EXPECT_EQ(back.Identifier(), c.readBack) << c.given;
  }
  // Negative and unsigned integers read as their decimal text; no "ID" empties it.
  BDestination d;
  ReadOne([](UKeyOutStream& w) { w.set_key(Key("ID")).write(std::int32_t(-3)); }, d);
  EXPECT_EQ(d.Identifier(), "-3");
  ReadOne([](UKeyOutStream& w) { w.set_key(Key("ID")).write(std::uint32_t(4000000000u)); }, d);
  EXPECT_EQ(d.Identifier(), "4000000000");
  ReadOne([](UKeyOutStream& w) { w.set_key(Key("CC")).write("c"); }, d);
  EXPECT_EQ(d.Identifier(), "");
}

// In the older form, BX gives one bleed for left and right, and BY one for top and bottom. TX and
// TY give the type area, split evenly: (100 - 80) / 2 = 10 and (50 - 40) / 2 = 5.
TEST(BDestination, OlderBleedAndTypeAreaForms) {
  BDestination d;
  ReadOne(
      [](UKeyOutStream& w) {
        w.set_key(Key("SX")).write(100.0);
        w.set_key(Key("SY")).write(50.0);
        w.set_key(Key("BX")).write(3.0);
        w.set_key(Key("BY")).write(5.0);
        w.set_key(Key("Bl")).write(9.0);  // ignored beside "BX"
        w.set_key(Key("TX")).write(80.0);
        w.set_key(Key("TY")).write(40.0);
        w.set_key(Key("Tl")).write(9.0);  // ignored beside "TX"
      },
      d);
  EXPECT_EQ(d.BleedLeft(), 3);
  EXPECT_EQ(d.BleedRight(), 3);
  EXPECT_EQ(d.BleedTop(), 5);
  EXPECT_EQ(d.BleedBottom(), 5);
  EXPECT_EQ(d.TypeIndentLeft(), 10);
  EXPECT_EQ(d.TypeIndentRight(), 10);
  EXPECT_EQ(d.TypeIndentTop(), 5);
  EXPECT_EQ(d.TypeIndentBottom(), 5);
}

// The pairs are read in order. The reserved key "RDts" and the empty key are dropped, leaving "a"
// and "b" with their values.
TEST(BDestination, ReservedAndUnnamedUserFieldsAreDropped) {
  BDestination d;
  ReadOne(
      [](UKeyOutStream& w) {
        w.begin_record(Key("UF"));
        for (const char* key : {"a", "RDts", "", "b"}) {
          w.set_key(Key("UP")).write(key);
          w.set_key(Key("UV")).write(std::string("v") + key);
        }
        w.end();
      },
      d);
  ASSERT_EQ(d.UserFields().size(), 2u);
  EXPECT_EQ(d.UserFields()[0].key, "a");
  EXPECT_EQ(d.UserFields()[0].value, "va");
  EXPECT_EQ(d.UserFields()[1].key, "b");
  EXPECT_EQ(d.UserFields()[1].value, "vb");
}

// The bleed goes to the bottom only, which is enough for the group to treat the destination as
// bled.
BDestination* Add(BGroup& g, double width, double depth, double bleed = 0) {
  BDestination* d = g.NewDestination();
  d->SetWidth(width);
  d->SetDepth(depth);
  d->SetBleeds(0, 0, 0, bleed);
  return d;
}

// Without bleed, zero-sized destinations are skipped, and both the smallest and the common size
// take the minimum per axis, 80 and 50, even though these come from different destinations. A bled
// destination instead sets the common size from the first bled one, 80 by 60, and leaves the
// smallest at 0.
TEST(BGroup, SizesFromTheDestinations) {
  BJobFile job;
  BGroup plain(&job);
  Add(plain, 100, 50);
  Add(plain, 80, 60);
  Add(plain, 0, 0);  // no size: does not count
  plain.RecomputeSize();
  EXPECT_EQ(plain.SmallestWidth(), 80);
  EXPECT_EQ(plain.SmallestDepth(), 50);
  EXPECT_EQ(plain.CommonWidth(), 80);
  EXPECT_EQ(plain.CommonDepth(), 50);
  // A destination made by NewDestination points back to its group, and through it to the job.
  EXPECT_EQ(plain.at(0).Group(), &plain);
  EXPECT_EQ(plain.at(0).Job(), &job);

  BGroup bled;
  Add(bled, 100, 50);
  Add(bled, 80, 60, 3);
  Add(bled, 70, 40, 3);  // after the first bled one: not looked at
  bled.RecomputeSize();
  EXPECT_EQ(bled.SmallestWidth(), 0);
  EXPECT_EQ(bled.SmallestDepth(), 0);
  EXPECT_EQ(bled.CommonWidth(), 80);
  EXPECT_EQ(bled.CommonDepth(), 60);
}

// Selecting one group deselects the others. FirstNotAllExported answers the first group that has a
// destination not yet exported.
TEST(BGroupList, WriteFlagsAndRead) {
  BJobFile job;
  BGroupList list(&job);
  BGroup* first = list.NewGroup();
  Add(*first, 100, 50)->SetIdentifier("1");
  Add(*first, 80, 60)->SetIdentifier("2");
  first->at(0).SetExported(true);
  BGroup* second = list.NewGroup();
  second->SetSecondFlag(true);
  Add(*second, 70, 40)->SetIdentifier("3");
  list.SelectGroup(first);
  EXPECT_EQ(list.SelectedGroup(), first);
  EXPECT_FALSE(second->Selected());
  EXPECT_EQ(list.FirstNotAllExported(), first);

  // Writes with the given flags, reads into a fresh list and renders it: S marks the selected
  // group, d the second flag, and x an exported destination.
  auto written = [&](std::int32_t flags) {
    std::string bytes = Write([&](UKeyOutStream& w) { list.Write(w, flags); });
    std::istringstream in(bytes);
    UKeyInStream r(in);
    BGroupList back(&job);
    back.NewGroup();  // replaced by the read
    back.Read(r);
    std::string s;
    for (const BGroup* g : back) {
      s += g->Selected() ? "S" : "-";
      s += g->SecondFlag() ? "d[" : "[";
      for (const BDestination* d : *g) {
        s += d->Identifier() + (d->Exported() ? "x" : "") + ",";
        EXPECT_EQ(d->Group(), g);
        EXPECT_EQ(d->Job(), &job);
      }
      s += "]";
    }
    return s;
  };
  EXPECT_EQ(written(0), "S[1x,2,]-d[3,]");
  EXPECT_EQ(written(kJobSelectedGroupOnly), "S[1x,2,]");
  // New destinations only: written as they stand, then marked exported.
  EXPECT_EQ(written(kJobNewDestinationsOnly | kJobSelectedGroupOnly), "S[2,]");
  EXPECT_TRUE(first->at(1).Exported());
  EXPECT_FALSE(second->at(0).Exported());
  // The first new-only write marked "2" exported, so a second one writes the selected group empty,
  // and FirstNotAllExported moves on to the second group.
  EXPECT_EQ(written(kJobNewDestinationsOnly | kJobSelectedGroupOnly), "S[]");
  EXPECT_EQ(list.FirstNotAllExported(), second);

  list.SelectGroup(nullptr);
  EXPECT_EQ(list.SelectedGroup(), nullptr);
  // With no group selected, writing only the selected group writes no group at all.
  EXPECT_EQ(written(kJobSelectedGroupOnly), "");
}

// An empty group counts as all exported.
TEST(BDestinationList, AllExported) {
  BGroup g;
  EXPECT_TRUE(g.AllExported());
  Add(g, 1, 1);
  EXPECT_FALSE(g.AllExported());
  g.at(0).SetExported(true);
  EXPECT_TRUE(g.AllExported());
}

// Insert keeps the list in identifier order, and a repeated identifier goes after the one already
// there. Each entry's page is its insertion count, so 7 gets 1, 3 gets 2 and the second 7 gets 3.
// Read adds to what the list already holds, placing 5 between them.
TEST(BExportedDestinationList, KeptInIdentifierOrderAcrossReads) {
  BExportedDestinationList list;
  for (int id : {7, 3, 7}) {
    auto* e = new BExportedDestination(id);
    e->Pages().AppendPages(static_cast<std::int32_t>(list.Count()) + 1, 1);
    list.Insert(e);
  }
  std::string bytes = Write([&](UKeyOutStream& w) { list.Write(w); });
  auto describe = [](const BExportedDestinationList& l) {
    std::string s;
    for (const BExportedDestination* e : l) {
      s += std::to_string(e->Identifier()) + ":";
      for (const BPageRange* r : e->Pages()) s += std::to_string(r->FirstPage());
      s += " ";
    }
    return s;
  };
  EXPECT_EQ(describe(list), "3:2 7:1 7:3 ");
  std::istringstream in(bytes);
  UKeyInStream r(in);
  BExportedDestinationList back;
  back.Insert(new BExportedDestination(5));
  back.Read(r);  // adds to what is there
  EXPECT_EQ(describe(back), "3:2 5: 7:1 7:3 ");
}

// Built from a code alone, what() is empty. The message survives being thrown and caught as
// std::exception, and Tag answers the fixed value asserted.
TEST(UException, CodeMessageAndTag) {
  UException plain(12);
  EXPECT_STREQ(plain.what(), "");
  EXPECT_EQ(plain.Code(), 12);
  UException full("no job", -3);
  EXPECT_STREQ(full.what(), "no job");
  EXPECT_EQ(full.Code(), -3);
  EXPECT_EQ(full.Tag(), 0x5554494Cu);
  try {
    throw full;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "no job");
  }
}

}  // namespace

// Ticket checks (reasons and log lines), wrappers, user fields, media-link
// keys and ticket boxes.
#include "datastruct/WTicket.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "datastruct/WCheckProfile.h"

namespace {

using tsd::DestinationIsWellFormed;
using tsd::TicketIsWellFormed;

// Same parse helper as in the profile tests, but it returns a mutable shared message, because the
// writable-ticket tests change it in place.
std::shared_ptr<umessage> Read(const std::string& text) {
  auto m = std::make_shared<umessage>();
  std::istringstream in(text);
  EXPECT_TRUE(m->read(in)) << text;
  return m;
}

// Runs `f` with the log captured; gives the log lines' texts after "] ".
template <typename F>
std::string Logged(F f) {
  std::ostringstream captured;
  // Swaps std::cerr's buffer for the string stream during the call and puts the old buffer back
  // after f returns.
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  f();
  std::cerr.rdbuf(old);
  std::string out;
  std::istringstream lines(captured.str());
  for (std::string line; std::getline(lines, line);) {
    // Keeps the text after the first "] ", where the expected reasons begin; a line without that
    // marker is kept whole.
    std::size_t head = line.find("] ");
    out += line.substr(head == std::string::npos ? 0 : head + 2) + "\n";
  }
  return out;
}

// One table row: a ticket in text form and the single reason it must log, or nullptr when the
// check must pass without logging.
struct CheckCase {
  const char* ticket;  // text form
  const char* reason;  // nullptr: well formed
};

// A malformed ticket must fail with exactly one log line naming its reason, and a well-formed one
// must pass with an empty log. Two destinations without identifiers also count as duplicates.
TEST(TicketIsWellFormed, ReasonsFollowTheFieldTables) {
  const CheckCase cases[] = {
      {R"({"previous_report":1})", nullptr},
      {R"({"identifier":"T","operator":"o","local":["a","b"],"qcs":{},"style":"s",)"
       R"("active":true,"groupingDisabled":false,"plugin_report":[1,2],"bookingMatched":"x",)"
       R"("destinations":[{"identifier":"a"},{"identifier":"b"}]})",
       nullptr},
      {R"({"identifier":["a","b"]})", "there should be only 1 identifier"},
      {R"({"identifier":1})", "identifier has wrong type"},
      {R"({"operator":true})", "operator has wrong type"},
      {R"({"local":3})", "local has wrong type"},
      {R"({"qcs":[{},{}]})", "there should be only 1 qcs"},
      {R"({"style":["a","b"]})", "there should be only 1 style"},
      {R"({"destinations":"x"})", "destinations has wrong type"},
      {R"({"active":1})", "active field has wrong type"},
      {R"({"active":[true,false]})", "there should be only 1 active field"},
      {R"({"groupingDisabled":"no"})", "groupingDisabled field has wrong type"},
      {R"({"foo":1})", "unexpected field: foo"},
      {R"({"destinations":[{},{}]})", "duplicate destination identifier"},
      {R"({"destinations":[{"identifier":"a"},{"identifier":"b"},{"identifier":"a","x":1}]})",
       "duplicate destination identifier"},
  };
  for (const CheckCase& c : cases) {
    auto ticket = Read(c.ticket);
    bool ok = true;
    std::string log = Logged([&] { ok = TicketIsWellFormed(ticket); });
    if (!c.reason) {
      EXPECT_TRUE(ok) << c.ticket << "\n" << log;
      EXPECT_EQ(log, "") << c.ticket;
    } else {
      EXPECT_FALSE(ok) << c.ticket;
      EXPECT_EQ(log, std::string("invalid tickets : ") + c.reason + "\n") << c.ticket;
    }
  }
}

// Both a null pointer and an empty message fail the check.
TEST(TicketIsWellFormed, NullEmptyAndEmptyArrayAreNotWellFormed) {
  EXPECT_FALSE(TicketIsWellFormed(nullptr));
  EXPECT_FALSE(TicketIsWellFormed(std::make_shared<const umessage>()));
  // An entry without values cannot come from the readers; build one by
  // taking the only value away.
  umessage withEmpty;
  // Calling add_array and then erase_at(0) leaves a "destinations" entry with zero values, which
  // the check reports as the wrong type.
  withEmpty.add_array("destinations", umessage());
  withEmpty.array("destinations")->erase_at(0);
  std::string log =
      Logged([&] { EXPECT_FALSE(TicketIsWellFormed(std::make_shared<umessage>(withEmpty))); });
  EXPECT_EQ(log, "invalid tickets : destinations has wrong type\n");
}

// Reads the raw log, without stripping prefixes. A bad destination first logs its own reason from
// DestinationIsWellFormed, then TicketIsWellFormed adds "invalid destination"; both lines are
// marked [ERROR].
TEST(TicketIsWellFormed, LogLineNamesTheCheckAndItsLocation) {
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  bool ok = TicketIsWellFormed(Read(R"({"destinations":[{"identifier":"a","foo":2}]})"));
  std::cerr.rdbuf(old);
  EXPECT_FALSE(ok);
  std::string log = captured.str();
  std::size_t first = log.find("[ERROR]");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("[WTicket.cpp:DestinationIsWellFormed:240] invalid tickets : unexpected "
                     "field: foo\n"),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find("[WTicket.cpp:TicketIsWellFormed:375] invalid tickets : invalid destination\n"),
      std::string::npos)
      << log;
  EXPECT_LT(log.find("DestinationIsWellFormed"), log.find("TicketIsWellFormed:375"));
}

// An empty destination passes. The full one shows the accepted shapes: up to two country,
// publisher and section entries, exactly four values each for colourMakeup, bleed and typeIndent,
// a qcs array (unlike on the ticket), and userFields as a message of messages.
TEST(DestinationIsWellFormed, ReasonsFollowTheFieldTables) {
  const CheckCase cases[] = {
      {R"({})", nullptr},
      {R"({"identifier":"a","mlkey":"k","country":["de","at"],"publication":"p",)"
       R"("publisher":"q","section":["s","t"],"style":"x","qcs":[{},{}],)"
       R"("printerMarkSize":1,"printerMarkOffset":2.5,"width":100,"depth":50.5,"columns":3,)"
       R"("colourName":"c","colourMakeup":[0,0,0,100],"namedSize":"n","requires2DPSFiles":false,)"
       R"("bleed":[1,2,3,4],"typeIndent":[0,0,0,0],"exported":true,"ro":false,)"
       R"("userFields":{"TsId":{"value":"1","ro":false},"b":{}}})",
       nullptr},
      {R"({"identifier":["a","b"]})", "there should be only 1 identifier"},
      {R"({"mlkey":2})", "medialink key has wrong type"},
      {R"({"mlkey":["a","b"]})", "there should be only 1 medialink key"},
      {R"({"country":["a","b","c"]})", "country field has too many entries"},
      {R"({"publication":1})", "publication has wrong type"},
      {R"({"publisher":["a","b","c"]})", "publisher field has too many entries"},
      {R"({"section":["a","b","c"]})", "section field has too many entries"},
      {R"({"style":["a","b"]})", "there should be only 1 style field"},
      {R"({"qcs":"x"})", "qcs has wrong type"},
      {R"({"printerMarkSize":[1,2]})", "there should be only 1 printerMarkSize field"},
      {R"({"printerMarkOffset":"1"})", "printerMarkOffset has wrong type"},
      {R"({"width":"100"})", "width has wrong type"},
      {R"({"depth":[1,2]})", "there should be only 1 depth field"},
      {R"({"columns":true})", "columns has wrong type"},
      {R"({"colourName":["a","b"]})", "there should be only 1 colourName field"},
      {R"({"colourMakeup":[1,2,3]})", "there should be 4 colourMakeup field"},
      {R"({"namedSize":1})", "namedSize has wrong type"},
      {R"({"requires2DPSFiles":[true,true]})", "there should be only 1 requires2DPSFiles field"},
      {R"({"bleed":[1,2,3,4,5]})", "there should be exactly 4 bleed fields"},
      {R"({"typeIndent":[1,2,3]})", "there should be exactly 4 typeIndent fields"},
      {R"({"exported":[true,false]})", "there should be exactly 1 exported fields"},
      {R"({"ro":"yes"})", "ro has wrong type"},
      {R"({"userFields":[{},{}]})", "there should be only 1 userFields"},
      {R"({"userFields":{"a":{},"b":"text"}})", "userField has wrong type"},
      {R"({"foo":1})", "unexpected field: foo"},
  };
  for (const CheckCase& c : cases) {
    auto d = Read(c.ticket);
    bool ok = true;
    std::string log = Logged([&] { ok = DestinationIsWellFormed(d); });
    if (!c.reason) {
      EXPECT_TRUE(ok) << c.ticket << "\n" << log;
    } else {
      EXPECT_FALSE(ok) << c.ticket;
      EXPECT_EQ(log, std::string("invalid tickets : ") + c.reason + "\n") << c.ticket;
    }
  }
  EXPECT_FALSE(DestinationIsWellFormed(nullptr));
}

TEST(DestinationIsWellFormed, NumbersAcceptEveryNumericType) {
  for (int kind = 0; kind < 3; ++kind) {
    auto d = std::make_shared<umessage>();
    if (kind == 0) d->add("width", std::int32_t{100});
    if (kind == 1) d->add("width", std::int64_t{100});
    if (kind == 2) d->add("width", 100.5);
    EXPECT_TRUE(DestinationIsWellFormed(d)) << kind;
  }
}

// A null ticket reports no destinations, a null destination and profile, and is not well formed.
// An index past the end also gives a null destination.
TEST(WTicket, ReadsGiveDefaultsForMissingAndWrongKinds) {
  tsd::WTicket none(nullptr);
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.DestinationCount(), 0u);
  EXPECT_TRUE(none.Destination(0).IsNull());
  EXPECT_TRUE(none.Profile().IsNull());
  EXPECT_FALSE(none.IsWellFormed());

  tsd::WTicket t(Read(R"({"qcs":{"checks":{}},"destinations":[{"identifier":"a","width":"x",)"
                      R"("depth":50,"bleed":[0,0,0,2],"mlkey":"k"},{"identifier":7}]})"));
  // The check fails on the second destination, but reading through the wrappers still works.
  EXPECT_TRUE(t.IsWellFormed() == false);  // identifier 7 has the wrong type
  EXPECT_EQ(t.DestinationCount(), 2u);
  EXPECT_FALSE(t.Profile().IsNull());
  tsd::WDestination a = t.Destination(0);
  EXPECT_EQ(a.Identifier(), "a");
  EXPECT_EQ(a.MediaLinkKey(), "k");
  // A width held as text reads 0. Bleed takes the indexes 0 to 3, and index 4 reads 0.
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Depth(), 50);
  EXPECT_EQ(a.Bleed(3), 2);
  EXPECT_EQ(a.Bleed(4), 0);
  EXPECT_TRUE(a.HasBleed());
  // Destination a has no qcs, so its profile is null while the ticket's is not.
  EXPECT_TRUE(a.Profile().IsNull());
  // Identifier 7 is a number, so the text read gives an empty string; with no bleed entry,
  // HasBleed is false.
  EXPECT_EQ(t.Destination(1).Identifier(), "");
  EXPECT_FALSE(t.Destination(1).HasBleed());
  EXPECT_TRUE(t.Destination(2).IsNull());
}

// WWritableTicket changes the wrapped message in place. UserFieldNames lists only the entries that
// are messages, so "y":"t" is left out.
TEST(WTicket, UserFieldsAreSetReplacedAndRemoved) {
  auto m =
      Read(R"({"destinations":[{"identifier":"a","userFields":{"x":{"value":"1"},"y":"t"}}]})");
  tsd::WWritableTicket t(m);
  EXPECT_EQ(t.UserFieldNames(0), std::vector<ustring>{"x"});
  EXPECT_EQ(t.UserField(0, "x").Value(), "1");
  EXPECT_TRUE(t.UserField(0, "missing").IsEmpty());
  EXPECT_TRUE(t.UserField(0, "x[0]").IsEmpty());  // a name, never a path

  t.SetUserField(0, "x", tsd::WUserField::Make("2", true));
  EXPECT_EQ(t.UserField(0, "x").Value(), "2");
  EXPECT_TRUE(t.UserField(0, "x").ReadOnly());
  // An empty value removes the field from userFields instead of storing it.
  t.SetUserField(0, "x", tsd::WUserField::Make(""));
  EXPECT_EQ(t.UserFieldNames(0), std::vector<ustring>{});
  EXPECT_FALSE(t.Destination(0).Message()->get_message("userFields").has("x"));

  // A destination without user fields gets the message on the first set.
  auto bare = Read(R"({"destinations":[{"identifier":"b","userFields":"junk"}]})");
  tsd::WWritableTicket b(bare);
  b.SetUserField(0, "z", tsd::WUserField::Make("v"));
  EXPECT_EQ(b.UserField(0, "z").Value(), "v");
  // The text userFields was replaced by a message, so the ticket now passes the check.
  EXPECT_TRUE(tsd::TicketIsWellFormed(bare));
}

TEST(WTicket, AssignMediaLinkKeysPicksTheKeyAndMarksFields) {
  auto m =
      Read(R"({"destinations":[)"
           R"({"identifier":"given"},)"
           R"({"identifier":"own","mlkey":"M","userFields":{"a":{"value":"1"},"e":{"value":""}}},)"
           R"({"identifier":"ts","userFields":{"TsId":{"value":"T"},"0pId":{"value":"P"}}},)"
           R"({"identifier":"tsEmpty","userFields":{"TsId":{"value":""},"0pId":{"value":"P"}}},)"
           R"({"identifier":"op","userFields":{"0pId":{"value":"P"}}},)"
           R"({"identifier":"none","mlkey":"","userFields":{"a":{"value":"1"}}}]})");
  tsd::WWritableTicket t(m);
  // With no key given: a destination with its own mlkey keeps it. Otherwise it takes TsId's value,
  // or 0pId's when there is no TsId at all. An empty mlkey is removed. Only destinations that end
  // up with a key get their non-empty user fields marked read-only.
  t.AssignMediaLinkKeys("");
  EXPECT_FALSE(t.Destination(0).Message()->has("mlkey"));
  EXPECT_EQ(t.Destination(1).MediaLinkKey(), "M");
  EXPECT_TRUE(t.UserField(1, "a").ReadOnly());
  EXPECT_FALSE(t.UserField(1, "e").ReadOnly());
  EXPECT_EQ(t.Destination(2).MediaLinkKey(), "T");
  EXPECT_TRUE(t.UserField(2, "0pId").ReadOnly());
  EXPECT_FALSE(t.Destination(3).Message()->has("mlkey"));  // TsId exists, so 0pId is not asked
  EXPECT_FALSE(t.UserField(3, "0pId").ReadOnly());
  EXPECT_EQ(t.Destination(4).MediaLinkKey(), "P");
  EXPECT_FALSE(t.Destination(5).Message()->has("mlkey"));
  EXPECT_FALSE(t.UserField(5, "a").ReadOnly());

  // A given key replaces every destination's key, so destination 5, which now has a key, gets its
  // field "a" marked too, and the ticket still passes the check.
  t.AssignMediaLinkKeys("G");
  for (std::size_t i = 0; i < t.DestinationCount(); ++i)
    EXPECT_EQ(t.Destination(i).MediaLinkKey(), "G") << i;
  EXPECT_TRUE(t.UserField(5, "a").ReadOnly());
  EXPECT_TRUE(tsd::TicketIsWellFormed(m));
}

// Prints origin x, origin y, width and height, or "null" for a null rectangle.
std::string Box(const tsu::Rect2D& r) {
  if (tsu::IsNull(r)) return "null";
  std::ostringstream s;
  s << r.origin.x << " " << r.origin.y << " " << r.size.width << " " << r.size.height;
  return s.str();
}

TEST(GetTicketBoxes, TrimAndTypeAreShared_BleedCoversAll) {
  auto t = Read(R"({"destinations":[)"
                R"({"identifier":"a","width":200,"depth":100,"bleed":[3,5,3,5],)"
                R"("typeIndent":[10,4,10,6]},)"
                R"({"identifier":"b","width":180,"depth":120,"bleed":[1,1,1,1]},)"
                R"({"identifier":"c","width":190,"depth":110,"typeIndent":[5,0,0,0]}]})");
  // Each destination's trim box is centred on the origin, and the shared trim box takes the
  // smallest width, 180, and the smallest depth, 100, giving (-90,-50) 180x100. The bleed box
  // covers each trim box plus its bleed: a gives 206x110, b 182x122 and c 190x110, so the result
  // is 206x122 at (-103,-61).
  tsd::TicketBoxes boxes = tsd::GetTicketBoxes(t);
  EXPECT_EQ(Box(boxes.trimBox), "-90 -50 180 100");
  EXPECT_EQ(Box(boxes.bleedBox), "-103 -61 206 122");
  // a: (-90,-44) 180x90; c: (-90,-55) 185x110: shared (-90,-44) 180x90.
  EXPECT_EQ(Box(boxes.typeArea), "-90 -44 180 90");
  // The single-box getters agree with GetTicketBoxes.
  EXPECT_EQ(Box(tsd::GetTicketTrimBox(t)), Box(boxes.trimBox));
  EXPECT_EQ(Box(tsd::GetTicketBleedBox(t)), Box(boxes.bleedBox));
  EXPECT_EQ(Box(tsd::GetTicketTypeArea(t)), Box(boxes.typeArea));
}

TEST(GetTicketBoxes, NoBleedGivesTheTrimBox_NoDestinationsGivesNull) {
  // With no bleed, the bleed box equals the trim box; with no typeIndent anywhere, the type area
  // is null.
  auto t = Read(R"({"destinations":[{"width":100.3,"depth":50}]})");
  tsd::TicketBoxes boxes = tsd::GetTicketBoxes(t);
  EXPECT_EQ(Box(boxes.bleedBox), Box(boxes.trimBox));
  // 100.3 times 1024 is 102707.2, which becomes 102707/1024.
  EXPECT_EQ(boxes.trimBox.size.width, 102707.0 / 1024);  // snapped to 1/1024
  EXPECT_TRUE(tsu::IsNull(boxes.typeArea));
  // A ticket without destinations gives null for all three boxes.
  tsd::TicketBoxes none = tsd::GetTicketBoxes(Read(R"({"identifier":"x"})"));
  EXPECT_TRUE(tsu::IsNull(none.trimBox));
  EXPECT_TRUE(tsu::IsNull(none.bleedBox));
  EXPECT_TRUE(tsu::IsNull(none.typeArea));
}

}  // namespace

// Page ranges, page items and flattener settings: the list operations and
// their key-stream records.
#include "Base/BPageRange.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Base/BPageItem.h"
#include "Base/BTransparencyFlattener.h"
#include "utils/UKeyStream.h"

namespace {

using tsu::Key;
using tsu::UKeyInStream;
using tsu::UKeyOutStream;

// Runs body against a writer with stream id 0; the writer's scope closes before the bytes are
// taken.
std::string Write(const std::function<void(UKeyOutStream&)>& body) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  {
    UKeyOutStream w(out, 0);
    body(w);
  }
  return out.str();
}

// "first-last" of each range, then its kind and position: "3-5N1 7-7N4".
std::string Ranges(const BPageRangeListBase& list) {
  std::string s;
  for (const BPageRange* r : list) {
    if (!s.empty()) s += ' ';
    // Kind is printed as a character, which in the expected strings below is N for a sequence
    // range and + for an absolute one.
    s += std::to_string(r->FirstPage()) + "-" + std::to_string(r->LastPage()) +
         static_cast<char>(r->Kind()) + std::to_string(r->Position());
  }
  return s;
}

TEST(BPageRangeList, AppendPageExtendsOnlyAMatchingRun) {
  BPageRangeList list;
  // Pages 3, 4 and 5 grow one run; 7 leaves a gap and opens a second run.
  for (int page : {3, 4, 5, 7}) list.AppendPage("", BPageRange::kSequence, page);
  list.AppendPage("other", BPageRange::kSequence, 8);  // another source
  list.AppendPage("other", BPageRange::kAbsolute, 9);  // another kind
  // 9 has the same source as 8 but another kind, so it opens a run, and 10 then continues it.
  list.AppendPage("other", BPageRange::kAbsolute, 10);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.at(0).FirstPage(), 3);
  EXPECT_EQ(list.at(0).PageCount(), 3);
  EXPECT_EQ(list.at(1).FirstPage(), 7);
  EXPECT_EQ(list.at(1).PageCount(), 1);
  EXPECT_EQ(list.at(2).Source(), "other");
  EXPECT_EQ(list.at(3).PageCount(), 2);
  // 3 + 1 + 1 + 2 = 7 pages.
  EXPECT_EQ(list.TotalPageCount(), 7);
}

TEST(BPageRangeList, PageOfWalksTheSequence) {
  BPageRangeList list;
  list.Append(new BPageRange("", 3, 3));
  list.Append(new BPageRange("b", 10, 2));
  EXPECT_EQ(list.TotalPageCount(), 5);
  struct Case {
    std::int64_t n;
    int range;  // -1: none
    std::int64_t sourcePage;
  };
  // n counts pages through the list from 1: ranges 3-5 then 10-11 give n 1 as page 3 of the first
  // and n 4 as page 10 of the second; n past the total of 5, zero or negative finds nothing.
  for (const Case& c : {Case{1, 0, 3}, Case{3, 0, 5}, Case{4, 1, 10}, Case{5, 1, 11},
                        Case{6, -1, 0}, Case{0, -1, 0}, Case{-2, -1, 0}}) {
    const BPageRange* range = nullptr;
    std::int64_t page = 0;
    bool found = list.PageOf(c.n, range, page);
    EXPECT_EQ(found, c.range >= 0) << c.n;
    if (!found) continue;
    EXPECT_EQ(range, &list.at(static_cast<std::size_t>(c.range))) << c.n;
    EXPECT_EQ(page, c.sourcePage) << c.n;
  }

  BPageRangeAbsoluteList absolute;
  absolute.AppendPages(99, 1);  // replaced by the conversion
  // The conversion clears the target first, then numbers the 3 + 2 pages consecutively: 1-3 at
  // position 1 and 4-5 at position 4.
  list.ToAbsolute(absolute);
  EXPECT_EQ(Ranges(absolute), "1-3+1 4-5+4");
}

TEST(BPageRangeList, WholeDocument) {
  BPageRangeList list;
  // An empty list counts as the whole document, and so does a single sequence range with empty
  // source starting at page 1, whatever its count; a second range ends that.
  EXPECT_TRUE(list.IsWholeDocument());
  list.Append(new BPageRange("", 1, 4, BPageRange::kSequence));
  EXPECT_TRUE(list.IsWholeDocument());
  list.Append(new BPageRange("", 5, 1, BPageRange::kSequence));
  EXPECT_FALSE(list.IsWholeDocument());
  struct Single {
    const char* source;
    std::int32_t first;
    std::int32_t kind;
  };
  // Changing just one of kind, source or first page of the single range makes it no longer the
  // whole document.
  for (const Single& c :
       {Single{"", 1, BPageRange::kAbsolute}, Single{"x", 1, BPageRange::kSequence},
        Single{"", 2, BPageRange::kSequence}}) {
    BPageRangeList single;
    single.Append(new BPageRange(c.source, c.first, 4, c.kind));
    EXPECT_FALSE(single.IsWholeDocument()) << c.source << c.first << c.kind;
  }
}

TEST(BPageRangeAbsoluteList, AppendPagesAndPositions) {
  BPageRangeAbsoluteList list;
  // An empty absolute list reports first page 1.
  EXPECT_EQ(list.FirstPage(), 1);
  list.AppendPages(1, 3);
  // 4 continues 1-3, so the two merge into 1-5.
  list.AppendPages(4, 2);
  EXPECT_EQ(Ranges(list), "1-5+1");
  list.AppendPages(9, 1);
  EXPECT_EQ(Ranges(list), "1-5+1 9-9+9");

  BPageRangeAbsoluteList gaps;
  gaps.AppendPages(7, 2);
  // Appending pages that come before the last range does not merge; the first page is that of the
  // first range, 7.
  gaps.AppendPages(1, 3);  // does not continue 7-8
  EXPECT_EQ(gaps.FirstPage(), 7);
  BPageRangeAbsoluteList ordered;
  ordered.AppendPages(1, 3);
  ordered.AppendPages(7, 2);
  // Positions count pages in list order: 1-3 are positions 1 to 3 and 7-8 are 4 and 5; page 5 in
  // the gap and page 0 give 0.
  for (auto [page, position] : {std::pair{8, 5}, {7, 4}, {1, 1}, {3, 3}, {5, 0}, {0, 0}}) {
    EXPECT_EQ(ordered.PositionOf(page), position) << page;
  }
}

TEST(BPageRangeLists, RecordsRoundTripWithKindsAndPositions) {
  BPageRangeList sequence;
  sequence.Append(new BPageRange("src", 3, 3, BPageRange::kAbsolute));
  sequence.Append(new BPageRange("", 10, 2));
  BPageRangeAbsoluteList absolute;
  absolute.Append(new BPageRange("lost", 4, 2, BPageRange::kSequence));
  std::string bytes = Write([&](UKeyOutStream& w) {
    sequence.Write(w);
    absolute.Write(w);
  });

  // The items carry exactly the fields of their list.
  {
    std::istringstream in(bytes);
    UKeyInStream r(in);
    r.begin_record(BPageRangeList::kBlockKey);
    ASSERT_TRUE(r.next());
    // A sequence-list item carries four keys, an absolute-list item only the first two of them.
    EXPECT_EQ(r.keys(), (std::vector<std::uint16_t>{Key("sS"), Key("sN"), Key("sP"), Key("sF")}));
    r.end();
    r.begin_record(BPageRangeAbsoluteList::kBlockKey);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.keys(), (std::vector<std::uint16_t>{Key("sS"), Key("sN")}));
  }

  std::istringstream in(bytes);
  UKeyInStream r(in);
  BPageRangeList seq2;
  seq2.Append(new BPageRange("", 1, 4));  // reading appends after it (position 0: not read)
  seq2.Read(r);
  // The read ranges continue after the 4 pages already there, at positions 5 and 8, and "src"
  // keeps the absolute kind it was written with.
  EXPECT_EQ(Ranges(seq2), "1-4N0 3-5+5 10-11N8");
  EXPECT_EQ(seq2.at(1).Source(), "src");
  BPageRangeAbsoluteList abs2;
  abs2.Read(r);
  // Read into an absolute list, the range written with the sequence kind comes back with the
  // absolute kind, at position 4.
  EXPECT_EQ(Ranges(abs2), "4-5+4");
  EXPECT_EQ(abs2.at(0).Source(), "");  // not carried
}

TEST(BPageRangeLists, AFieldTooLongEndsTheReadKeepingEarlierRanges) {
  std::string bytes = Write([](UKeyOutStream& w) {
    w.begin_record(BPageRangeList::kBlockKey);
    w.set_key(Key("sS")).write(std::int32_t(2));
    w.set_key(Key("sN")).write(std::int32_t(1));
    w.set_key(Key("sS")).write(2.5);  // a double where an int is read
    w.end();
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  BPageRangeList list;
  EXPECT_THROW(
      {
        try {
          list.Read(r);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "UKeyInStream: reading field longer than expected");
          throw;
        }
      },
      std::runtime_error);
  // The range completed before the bad field, first page 2 and count 1, stays in the list.
  EXPECT_EQ(Ranges(list), "2-2N1");
}

// A minimal page item that writes one int under "iv".
class TestItem : public BPageItem {
 public:
  TestItem(std::int32_t page, std::int32_t value) : BPageItem(page), value_(value) {}
  void Write(UKeyOutStream& out) const override { out.set_key(Key("iv")).write(value_); }

 private:
  std::int32_t value_;
};

TEST(BPageItemList, WritesTheItemsOfOnePage) {
  BPageItemList items;
  items.push_back(std::make_shared<TestItem>(1, 10));
  items.push_back(std::make_shared<TestItem>(2, 20));
  items.push_back(std::make_shared<TestItem>(1, 11));
  std::string bytes = Write([&](UKeyOutStream& w) {
    // Page 1 has two items; page 3 has none and still gets an empty block.
    items.Write(w, 1);
    items.Write(w, 3);
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  UKeyInStream::Item item;
  std::string seen;
  while (r.iterate(item)) {
    // kRecordEnd is tested before kRecord, and only the first payload byte of each int is printed.
    if (item.type == UKeyInStream::kRecordEnd) seen += "] ";
    if (item.type == tsu::UKeyStream::kRecord) seen += std::to_string(item.key) + "[";
    if (item.type == tsu::UKeyStream::kInt)
      seen += std::to_string(std::uint8_t(item.value[0])) + ",";
  }
  // The version field, then page 1's block with 10 and 11, then an empty block.
  EXPECT_EQ(seen, "1,140[10,11,] 140[] ");
}

TEST(BTransparencyFlattener, RecordOrderAndRoundTrip) {
  // A page flattener for page 3 with the first flag, all five values and two flags set.
  BTransparencyFlattener page(3);
  page.SetFirstFlag(true);
  for (std::size_t i = 0; i < 5; ++i) page.SetValue(i, 1.5 + double(i));
  page.SetFlag(0, true);
  page.SetFlag(7, true);
  BDocumentTransparencyFlattener document;
  document.SetValue(4, -2);
  std::string bytes = Write([&](UKeyOutStream& w) {
    page.Write(w);
    document.Write(w);
  });

  std::istringstream in(bytes);
  UKeyInStream r(in);
  r.begin_record(180);
  // Record 180's keys come in this fixed order.
  EXPECT_EQ(r.keys(), (std::vector<std::uint16_t>{3201, 3202, 3220, 3221, 3222, 3223, 3210, 3211,
                                                  3212, 3213, 3214, 3215, 3216, 3217}));
  r.end();
  BTransparencyFlattener back;
  // Flag 3 is false in the written flattener, so reading must reset it.
  back.SetFlag(3, true);  // read as false
  back.Read(r);
  EXPECT_TRUE(back.FirstFlag());
  EXPECT_EQ(back.Values(), page.Values());
  EXPECT_EQ(back.Flags(), page.Flags());
  // The page number is not in the record, so the read flattener keeps 0.
  EXPECT_EQ(back.Page(), 0);  // not carried
  BDocumentTransparencyFlattener docBack;
  docBack.Read(r);
  EXPECT_EQ(docBack.Values()[4], -2);
}

}  // namespace

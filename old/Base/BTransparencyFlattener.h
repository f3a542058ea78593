// Transparency-flattener settings of one page (BTransparencyFlattener) or of
// the whole document (BDocumentTransparencyFlattener).
//
// The values are carried between the job and the page-item report without
// being interpreted. Record: the block 180 (a document's: 2031) holding, in
// this order, the first flag (3201), the five values (3202, 3220, 3221, 3222,
// 3223, doubles) and the eight flags (3210 to 3217, booleans). The page number
// and the name are not carried in the record. A tag absent when reading
// leaves its field unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "utils/UKeyStream.h"

class BTransparencyFlattener {
 public:
  static constexpr std::uint16_t kBlockKey = 180;
  static constexpr std::uint16_t kFlagKey = 3201;
  static constexpr std::array<std::uint16_t, 5> kValueKeys = {3202, 3220, 3221, 3222, 3223};
  static constexpr std::array<std::uint16_t, 8> kFlagKeys = {3210, 3211, 3212, 3213,
                                                             3214, 3215, 3216, 3217};

  explicit BTransparencyFlattener(std::int32_t page = 0) : page_(page) {}
  virtual ~BTransparencyFlattener();

  void Write(tsu::UKeyOutStream& out) const { Write(out, kBlockKey); }
  void Read(tsu::UKeyInStream& in) { Read(in, kBlockKey); }

  std::int32_t Page() const { return page_; }
  bool FirstFlag() const { return firstFlag_; }
  const std::string& Name() const { return name_; }
  // By index 0..4 and 0..7, in the order of their tags above.
  const std::array<double, 5>& Values() const { return values_; }
  const std::array<bool, 8>& Flags() const { return flags_; }

  void SetPage(std::int32_t page) { page_ = page; }
  void SetFirstFlag(bool on) { firstFlag_ = on; }
  void SetName(const std::string& name) { name_ = name; }
  void SetValue(std::size_t i, double value) { values_.at(i) = value; }
  void SetFlag(std::size_t i, bool on) { flags_.at(i) = on; }

 protected:
  void Write(tsu::UKeyOutStream& out, std::uint16_t block) const;
  void Read(tsu::UKeyInStream& in, std::uint16_t block);

 private:
  std::int32_t page_;
  bool firstFlag_ = false;
  std::string name_;
  std::array<double, 5> values_ = {0, 0, 0, 0, 0};
  std::array<bool, 8> flags_ = {false, false, false, false, false, false, false, false};
};

// The settings for the document as a whole: the same record in block 2031.
class BDocumentTransparencyFlattener : public BTransparencyFlattener {
 public:
  static constexpr std::uint16_t kBlockKey = 2031;

  using BTransparencyFlattener::BTransparencyFlattener;
  ~BDocumentTransparencyFlattener() override;

  void Write(tsu::UKeyOutStream& out) const { BTransparencyFlattener::Write(out, kBlockKey); }
  void Read(tsu::UKeyInStream& in) { BTransparencyFlattener::Read(in, kBlockKey); }
};

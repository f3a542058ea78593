/*
 * Writes and reads one flattener record inside the block the caller names (180 or 2031): the first
 * flag, then each value and flag under the tag at the same index in its key table.
 */
#include "Base/BTransparencyFlattener.h"

BTransparencyFlattener::~BTransparencyFlattener() = default;

BDocumentTransparencyFlattener::~BDocumentTransparencyFlattener() = default;

void BTransparencyFlattener::Write(tsu::UKeyOutStream& out, std::uint16_t block) const {
  out.begin_record(block);
  out.set_key(kFlagKey).write(firstFlag_);
  for (std::size_t i = 0; i < values_.size(); ++i) out.set_key(kValueKeys[i]).write(values_[i]);
  for (std::size_t i = 0; i < flags_.size(); ++i) out.set_key(kFlagKeys[i]).write(flags_[i]);
  out.end();
}

void BTransparencyFlattener::Read(tsu::UKeyInStream& in, std::uint16_t block) {
  in.begin_record(block);
  in.select_key(kFlagKey);
  in.read(firstFlag_);
  for (std::size_t i = 0; i < values_.size(); ++i) {
    in.select_key(kValueKeys[i]);
    in.read(values_[i]);
  }
  for (std::size_t i = 0; i < flags_.size(); ++i) {
    in.select_key(kFlagKeys[i]);
    // The local starts from the current flag, so a missing tag writes the old value back
    // unchanged.
    bool flag = flags_[i];
    in.read(flag);
    flags_[i] = flag;
  }
  in.end();
}

/*
 * Reads ICC profile bytes through Little CMS into a Profile: the bytes kept whole, the colour
 * space as a short name, and the English description when there is one. Little CMS error logging
 * is silenced once, on the first read, so a bad profile only yields false.
 */
#include "ColorProfiles.h"

#include <lcms2.h>

#include <memory>

namespace host {
namespace {

std::string SpaceName(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigRgbData:
      return "RGB";
    case cmsSigCmykData:
      return "CMYK";
    case cmsSigGrayData:
      return "GRAY";
    default:
      break;
  }
  // The signature's four characters, without the padding blanks.
  std::string s;
  // The signature's characters from high byte to low with blanks dropped; a 'Lab ' signature gives
  // "Lab".
  auto u = static_cast<std::uint32_t>(space);
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((u >> shift) & 0xFF);
    if (c != ' ' && c != '\0') s += c;
  }
  return s;
}

// Little CMS reports errors through a process-wide handler; the host answers
// a code instead of printing them.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

bool ReadProfile(const void* bytes, std::size_t length, Profile& out) {
  // A static initialiser installs the handler exactly once, before the first profile is opened.
  static const bool quiet = (cmsSetLogErrorHandler(Quiet), true);
  (void)quiet;
  if (!bytes || length < 128 || length > 0xFFFFFFFFu) return false;  // 128: the ICC header
  std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(
      cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(length)), cmsCloseProfile);
  if (!profile) return false;
  Profile p;
  p.bytes.assign(static_cast<const char*>(bytes), length);
  p.space = SpaceName(cmsGetColorSpace(profile.get()));
  // A null buffer asks for the size, terminator included. So n of 0 or 1 means no description, and
  // the 4096 cap bounds the allocation.
  cmsUInt32Number n =
      cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", nullptr, 0);
  if (n > 1 && n < 4096) {
    std::string text(n, '\0');
    cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text.data(), n);
    // Cuts the text at its first NUL so the terminator is not kept in the string.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    p.description = text;
  }
  out = std::move(p);
  return true;
}

}  // namespace host

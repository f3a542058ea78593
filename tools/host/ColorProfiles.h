// ICC profiles the host accepts: read through Little CMS, which refuses
// bytes that are not a profile.
#pragma once

#include <cstddef>
#include <string>

#include "Documents.h"

namespace host {

// Fills `out` with the bytes, the profile's description and its colour
// space. False when Little CMS cannot open the bytes as a profile.
bool ReadProfile(const void* bytes, std::size_t length, Profile& out);

}  // namespace host

// The operating system behind one small interface.
//
// Everything above this folder reaches the OS only through these functions,
// so a second backend (platform/win32/) changes nothing above it. Each backend
// implements the same operations with the same meaning; the POSIX backend lives
// in platform/posix/.
//
// Functions report failure through their result (false, empty), never by
// throwing, unless their comment says otherwise.
#pragma once

#include <cstdint>

namespace tsp {

// ---- identity ------------------------------------------------------------

// Fills `out` with a new random UUID (RFC 4122, version 4) in the memory order
// of the Windows GUID structure: Data1 (4 bytes), Data2 (2), Data3 (2), each
// little-endian, then Data4 (8). So out[7] holds the version nibble 4 in its
// high half and out[8] the variant bits 10 in its two high bits.
// The bytes come from the kernel's random source. Returns false when it fails
// (then `out` is all zero).
bool NewUuid(std::uint8_t out[16]);

// ---- threads and time ----------------------------------------------------

// The calling thread's system thread id, cut to 32 bits.
std::uint32_t CurrentThreadId();

}  // namespace tsp

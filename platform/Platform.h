// The operating system behind one small interface.
//
// Everything above this folder reaches the OS only through these functions,
// so a second backend (platform/win32/) changes nothing above it. Each backend
// implements the same operations with the same meaning; the POSIX backend lives
// in platform/posix/, the Windows one in platform/win32/, the parts that are
// the same on every system in platform/common/. Where a backend cannot keep a
// promise the way the other does, the header says what each does. What only
// one backend has (for its own tests, or for code that knows where it runs)
// is declared in that backend's folder: platform/posix/IpcPosix.h,
// platform/win32/IpcWin32.h.
//
// Functions report failure through their result (false, 0, empty), never by
// throwing, unless their comment says otherwise. A failing call also keeps the
// system's error number of its cause as the calling thread's last error
// (below); each header names the calls that do.
#pragma once

#include <cstdint>
#include <string>

namespace tsp {

// ---- errors --------------------------------------------------------------

// The error number of the calling thread's last failed platform call: what
// the system reported for it (Windows: GetLastError's value; POSIX: errno's).
// A failure the system did not report itself gets the system's number for it
// (a name that names nothing: "not found" (POSIX ENOENT), a limit that ran
// out: "timed out" (ETIMEDOUT), a peer or folder of another user: "access
// denied" (EACCES), ...). A call that succeeds leaves it as it was, so read it
// right after the failure, before the thread makes other platform or system
// calls.
std::uint32_t LastError();

// The system's text for an error number ("No such file or directory"), in
// UTF-8, without a trailing line break or full stop.
std::string ErrorText(std::uint32_t error);

// ---- identity ------------------------------------------------------------

// Fills `out` with a new random UUID (RFC 4122, version 4) in the memory order
// of the Windows GUID structure: Data1 (4 bytes), Data2 (2), Data3 (2), each
// little-endian, then Data4 (8). So out[7] holds the version nibble 4 in its
// high half and out[8] the variant bits 10 in its two high bits.
// The bytes come from the kernel's random source. Returns false when it fails
// (then `out` is all zero; LastError says why).
bool NewUuid(std::uint8_t out[16]);

// ---- threads and time ----------------------------------------------------

// The calling thread's system thread id, cut to 32 bits.
std::uint32_t CurrentThreadId();

}  // namespace tsp

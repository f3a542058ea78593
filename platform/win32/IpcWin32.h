// What the Win32 pipe backend offers its own tests beyond Ipc.h: a peer the
// interface cannot make. Plain types only, so a test needs no Windows header.
#pragma once

#include <cstdint>
#include <string_view>

namespace tsp::win32 {

// Creates one instance of the pipe `name` ("\\.\pipe\...") that only
// receives (inbound only): a client opening it for reading and writing, as
// WritePipe does, is refused with ERROR_ACCESS_DENIED. Answers an opaque
// handle for ClosePipeInstance, or 0 (LastError set).
std::uintptr_t CreateInboundOnlyPipe(std::string_view name);
void ClosePipeInstance(std::uintptr_t instance);

}  // namespace tsp::win32

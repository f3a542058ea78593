// What the POSIX backend of Ipc.h offers beyond the interface: the folder
// private to the user that holds its pipes and windows as sockets, and the
// file names it gives them. Only code that knows it runs on POSIX (the
// backend, its tests, the Linux benchmarks) includes this; Windows keeps
// pipes and windows itself and has neither.
#pragma once

#include <string>
#include <string_view>

namespace tsp {

// The folder private to the user that holds the pipes and windows, created
// when missing: "tessaline" in $XDG_RUNTIME_DIR, else "tessaline-UID" in the
// temporary folder. False (with `error` set, and LastError) when it cannot be
// made or is not a folder of the user's with mode 0700.
bool PrivateIpcFolder(std::string& path, std::string& error);

// The file name (inside the private folder) that a pipe name (after its
// prefix), or a registry key part or value name, maps to, without the
// "pipe." or "hwnd." prefix: bytes other than A-Z, a-z, 0-9, "_", "-", "."
// (and a leading ".") as "%XX", a long name cut and ended by a hash of the
// whole name. Never contains "/", is never "." or "..", and different names
// give different file names.
std::string IpcFileName(std::string_view name);

}  // namespace tsp

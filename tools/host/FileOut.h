// Files the stand-in host writes (state dumps, previews, saved documents):
// whole or not at all, so a reader never sees half a file.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Writes `bytes` to a temporary file beside `path`, then renames it over
// `path`. False with `error` "cannot write PATH: reason" (the system's reason)
// when any step fails; the temporary file is removed then and `path` is left
// as it was.
bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace host

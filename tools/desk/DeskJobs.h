// The jobs tessaline-desk sends, and how it sends them.
//
// A job file holds a "JOB5" stream (it starts with the key stream's "KS") or
// a job description (text or flat form, see Base/JobDescription.h). A job is
// sent as its "JOB5" stream (flags 4), hex-encoded as UTF-16 text, in a
// kWmCopyData message whose code selects what the plug-in does with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Ipc.h"

namespace desk {

struct DeskError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A job to send: the bytes of its file, and where to rewrite its outputs.
struct JobSource {
  std::string path;
  std::string bytes;
};

// Reads a job file; throws DeskError when it cannot be read.
JobSource LoadJob(const std::string& path);

// The "JOB5" stream to send. With `outputFolder` set, the job's "fs" (PDF)
// and "pi" (page-item report) are moved into that folder, keeping their file
// names ("job", which the export makes "job.pdf", and "job.report" when unset). A stream file
// without a rewrite is sent byte for byte. Throws DeskError for a file that is neither form.
std::string JobStream(const JobSource& job, const std::string& outputFolder);

// Checks a job file as JobStream would use it: throws DeskError naming the
// file and every problem when it is no job (a stream that cannot be read, a
// description with unknown keys, wrong types or negative sizes); answers the
// warnings of a usable description (check names nobody knows).
std::vector<std::string> CheckJob(const JobSource& job);

// The window named by a request's "hwnd" text (the low 32 bits of the handle
// as a signed or unsigned decimal number); 0 when the text is no number.
tsp::WindowHandle WindowFromText(const std::string& text);

// Sends the stream to the window with `code`; true with the procedure's
// answer when it was delivered within `limit`.
bool SendJob(tsp::WindowHandle window, std::uintptr_t code, const std::string& stream,
             std::intptr_t& answer, std::chrono::milliseconds limit);

// An absolute form of a path given on the command line.
std::string Absolute(const std::string& path);

}  // namespace desk

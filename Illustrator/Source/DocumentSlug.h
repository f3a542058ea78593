// The job kept inside a document: one binary entry "Tessaline5SLUGData" of
// the current document's dictionary, holding the job written as a "JOB5"
// key stream with kJobTicket. Storing a job also gives the document the
// working-space colour profiles the job's check settings name.
//
// Every operation goes to the host for the current document and its
// dictionary; nothing is cached. Host failures are logged at DEBUG and
// answered with false (reading) or leave the document as it was (storing).
// A stored entry whose bytes are not a job stream makes the key-stream
// reader throw; the host-call boundary catches it.
#pragma once

#include <cstdint>
#include <vector>

#include "HostTypes.h"
#include "utils/ustring.h"

class BJobFile;

// The dictionary key of the stored job.
inline constexpr char kJobTicketKey[] = "Tessaline5SLUGData";

// CreateFromDocumentSLUG (declared in Operations.h) reads the stored job.

// Applies the job's working-space profiles to `document`, then stores the
// job in the current document's entry (replacing what it held) and marks the
// document modified. Without a dictionary nothing is stored.
void PutIntoDocumentSLUG(BJobFile& job, HostDocument document);

// Gives `document` the RGB, CMYK and grey profiles named by the text
// parameters 0, 1 and 2 of the setting "Setting_WorkingSpaceProfiles"; an
// unset parameter or a profile that cannot be loaded is passed as null
// (leaving that profile as it is). Without the setting nothing happens.
void ApplyWorkingSpaceProfiles(BJobFile& job, HostDocument document);

// A host colour profile made from the ICC file at `path`; null when the file
// cannot be read or the host rejects it. The caller disposes of it through
// the colour conversion suite.
HostColorProfile LoadProfile(const ustring& path);

// The whole file at `path`; empty (and `length` 0) when it cannot be read.
std::vector<std::uint8_t> load_profile(const ustring& path, std::size_t& length);

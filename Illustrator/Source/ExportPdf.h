// PDF export for a job. An export reply from the desktop application
// (HandleExportReply, declared in Operations.h) stores the job in the current
// document without touching its guides, saves a copy of the document as PDF
// at the job's export path (its "fs", the output path without its
// extension, followed by ".pdf") through the host action
// "adobe_saveACopyAs", writes the job's page-item report (to its "pi" path),
// marks the selected group's new destinations exported, stores the job again
// and sends it back as an "exported" request.
//
// When the save fails, nothing after it happens: no report, no request,
// nothing marked exported; the document keeps the job it was given.
#pragma once

#include <cstdint>

#include "HostCalls.h"
#include "HostSuites.h"
#include "utils/ustring.h"

class BJobFile;

// Exports the current document for the job and writes the page-item report;
// false (and no report) when the export failed.
bool ExportJobs(BJobFile& job);

// Fills an action parameter block with the fixed PDF settings (56 of them,
// five more on hosts of major version 14 and later), the job's PDF version
// and `path`, and plays "adobe_saveACopyAs" without a dialog. False when the
// block cannot be had or the action fails.
bool ExportCurrentDocAsPDF(const ustring& path, BJobFile& job);

// The host's "Compatibility" code of the PDF version the job's checks
// demand: 19 (1.3), 20 (1.4), 21 (1.5), 22 (1.6), 23 (1.7); 19 for anything
// else, nothing demanded included.
std::int32_t GetExportPDFVersion(BJobFile& job);

// Logs at DEBUG that an action parameter block could not be disposed of
// ("failed to release action", under ActionReleaser::~ActionReleaser).
void LogActionReleaseFailure(HostErr err);

// Owns an action parameter block and disposes of it at the end of the scope;
// a failing dispose is logged (LogActionReleaseFailure). Never throws.
using ActionReleaser =
    hostcalls::ScopedHandle<HostActionManagerSuite, HostActionParams,
                            &HostActionManagerSuite::DisposeParamBlock, &LogActionReleaseFailure>;

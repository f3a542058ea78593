// The details request: "Job Details / Export..." asks the desktop
// application to open its details and export dialogue for the current
// document. The request carries a job written with kJobDetails: the job
// stored in the document brought up to date with its trim size, or, for a
// document without one, a new job with the page size as its trim size; in
// both cases with "LC" 1 and the document's path as documentName. Without a
// document the job keeps its defaults. "SE" and "CZ" are always false.
#pragma once

#include <iosfwd>

#include "HostTypes.h"
#include "utils/ustring.h"

// Builds the payload and sends it: kind DetailsWithDocument while a document
// is current, Details otherwise.
void SendDetailsRequest();

// Writes the payload to `out`; true only when the current document holds a
// job whose trim width and height are non-zero. (Operations.h has the form
// writing into a byte buffer.)
bool BuildDetailsRequest(std::ostream& out);

// The document's file path as text; "?" when the host cannot give it.
ustring GetDocumentPathText(HostDocument document);

// The operations the menu commands, the timer tick and the plug-in's
// lifetime call: requests to the desktop application, the reply window and
// received events, and the document operations.
//
// The requests, the reply window and received events are carried out in
// CSBoilerPlate/; the document operations in DocumentSlug (the job stored in
// a document), DocumentForJob (new and adjusted documents, kinds 1 and 2),
// DetailsRequest and ExportPdf (kind 3).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "HostTypes.h"

class BJobFile;

// The kinds of request sent to the desktop application.
enum class RequestKind : int {
  About = 0,
  JobList = 1,
  Details = 2,
  DetailsWithDocument = 3,
  Exported = 4,
};

// Sends one request; no delivery failure escapes it.
void SendRequest(RequestKind kind, const std::vector<std::uint8_t>& payload);

// The hidden window that receives the desktop application's replies.
// CreateReplyWindow does nothing while the window exists; DestroyReplyWindow
// is harmless when there is none.
void CreateReplyWindow();
void DestroyReplyWindow();

// Handles one received payload of the given kind (1 job for the current
// document, 2 new details, 3 export). Called from the timer tick.
void HandleReceivedEvent(const HostBasicSuite* basic, const std::vector<std::uint8_t>& buffer,
                         int kind);

// The handlers of received jobs, called by HandleReceivedEvent with a fresh
// job and a stream over the payload; each reads the job from the stream.
// Kind 1: the job for the current document.
void ApplyJobToCurrentDocument(const HostBasicSuite* basic, std::istream& in, BJobFile& job,
                               bool withGuides);
// Kind 2: new details, a new document for the job.
void HandleNewDetailsReply(const HostBasicSuite* basic, std::istream& in, BJobFile& job);
// Kind 3: export the current document for the job.
void HandleExportReply(const HostBasicSuite* basic, std::istream& in, BJobFile& job);

// Fits the current document to the job stored in it.
void AdjustDocumentToJob(const HostBasicSuite* basic, bool withGuides, bool resizeArtboard);

// Writes the details request payload; true when the current document has a
// job ticket with a trim size.
bool BuildDetailsRequest(std::vector<std::uint8_t>& payload);

// Fills `job` from the job ticket stored in the current document; true when
// one was found and read. With a null job the ticket is read and dropped.
bool CreateFromDocumentSLUG(BJobFile* job);

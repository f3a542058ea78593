/*
 * Builds the plug-in's requests to the desktop application and sends each one after a ping. When
 * the pipe cannot be opened, the ping's failure starts the application. Replies come back through
 * a hidden window whose handle travels in every request. gReplyWindow is the shared state:
 * BuildRequest creates the window on demand, ReplyWindowProc decodes copied-data payloads into the
 * plug-in's pending slot, and HandleReceivedEvent later parses that payload as a job and
 * dispatches on its kind. DestroyReplyWindow resets the handle, so a later request creates a fresh
 * window.
 */
#include "CSBoilerPlate/menuHandler_win32.h"

#include <exception>
#include <new>
#include <sstream>
#include <string>

#include "Base/BJobFile.h"
#include "Base/UException.h"
#include "CSBoilerPlate/PipeTransport.h"
#include "TSIllustrator.h"
#include "platform/FrontWindow.h"
#include "utils/Geometry2D.h"
#include "utils/HexCodec.h"
#include "utils/Log.h"

namespace desklink {

namespace {

// The one reply window shared by every request; 0 means none exists yet, which CreateReplyWindow
// checks before making one.
tsp::WindowHandle gReplyWindow = 0;

}  // namespace

umessage BuildRequest(RequestKind kind, const std::vector<std::uint8_t>& payload) {
  ustring encoded = tsu::Base64Encode(payload.data(), payload.size());
  umessage request;
  switch (kind) {
    case RequestKind::About:
      request.set_what("about");
      break;
    case RequestKind::JobList:
      request.set_what("joblist");
      break;
    case RequestKind::Details:
      request.set_what("details");
      request.add("v", encoded);
      break;
    case RequestKind::DetailsWithDocument:
      request.set_what("details");
      request.add("x", true);
      request.add("v", encoded);
      break;
    case RequestKind::Exported:
      request.set_what("exported");
      request.add("v", encoded);
      break;
  }
  // The window has to exist before its handle is written below; otherwise the request would carry
  // the handle 0.
  CreateReplyWindow();
  request.add("sender", "IllustratorCS");
  // The handle is cut to its low 32 bits and printed as signed: a handle 0xFFFFFFFE, for example,
  // becomes "-2".
  request.add(
      "hwnd",
      std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(gReplyWindow))).c_str());
  return request;
}

tsp::WindowHandle ReplyWindow() { return gReplyWindow; }

std::intptr_t ReplyWindowProc(tsp::WindowHandle window, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam) {
  // These three messages are answered with 0 rather than passed to the default procedure.
  if (message == tsp::kWmActivateApp || message == tsp::kWmCreate || message == tsp::kWmDestroy)
    return 0;
  if (message != tsp::kWmCopyData) return tsp::DefaultWindowProc(window, message, wParam, lParam);
  try {
    // lParam is read as the sender's copied-data record; the surrounding try turns any exception
    // from decoding into the answer 0.
    const auto* data = reinterpret_cast<const tsp::CopyData*>(lParam);
    if (!data) return 0;
    // A null data pointer carries nothing, whatever its length claims.
    std::size_t length = data->lpData ? data->cbData : 0;
    // dwData selects the handling; the kinds 1, 2 and 3 stored here are the case numbers
    // HandleReceivedEvent dispatches on.
    switch (data->dwData) {
      case kCodeJobForDocument:
        DecodeHexPayload(data->lpData, length, 1);
        return 1;
      case kCodeNewDetails:
        DecodeHexPayload(data->lpData, length, 2);
        return 1;
      case kCodeExport:
        DecodeHexPayload(data->lpData, length, 3);
        return 1;
      case kCodeBringToFront:
        BringHostToFront();
        return 1;
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

// The decoded bytes replace any payload still pending, so only the newest one is handled.
void DecodeHexPayload(const void* data, std::size_t byteLength, int kind) {
  TSIllustratorPlugin& plugin = ThePlugin();
  plugin.SetPendingEvent(tsu::DecodeUtf16Hex(data, byteLength), kind);
}

void BringHostToFront() { tsp::BringWindowToFront(kHostWindowClass); }

}  // namespace desklink

using namespace desklink;

// The request is built, and the reply window created, before anything is sent; the ping only
// probes the pipe on its own connection, and only when its open throws does LaunchDesktopApp try
// to start the application before the request goes out.
void SendRequest(RequestKind kind, const std::vector<std::uint8_t>& payload) {
  // Delivery failures end here; running out of memory while building a
  // message (or its text form) is not one and reaches the caller.
  umessage request = BuildRequest(kind, payload);
  umessage ping;
  ping.set_what("ping");
  try {
    SendMessage(ping);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    try {
      // A failed launch is swallowed too; the request is still attempted.
      LaunchDesktopApp();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
  }
  try {
    SendMessage(request);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // The request is lost: nothing is logged, shown or retried.
  }
}

// The class is registered once per module and reused for later windows; the window is named after
// its class.
void CreateReplyWindow() {
  if (gReplyWindow != 0) return;
  tsp::ModuleId module = tsp::MainModule();
  if (!tsp::IsWindowClassRegistered(module, kReplyWindowClass)) {
    tsp::RegisterWindowClass(module, kReplyWindowClass, &ReplyWindowProc);
  }
  gReplyWindow = tsp::CreateMessageWindow(module, kReplyWindowClass, kReplyWindowClass);
}

// The class is unregistered even when no window existed, so a later CreateReplyWindow registers it
// again.
void DestroyReplyWindow() {
  if (gReplyWindow != 0) {
    tsp::DestroyMessageWindow(gReplyWindow);
    gReplyWindow = 0;
  }
  tsp::UnregisterWindowClass(tsp::MainModule(), kReplyWindowClass);
}

// The buffer is wrapped in a binary stream for the job readers: kind 1 applies the job to the
// current document with guides, 2 makes a new document from new details, 3 hands it to the export
// handler, any other kind does nothing.
void HandleReceivedEvent(const HostBasicSuite* basic, const std::vector<std::uint8_t>& buffer,
                         int kind) {
  try {
    BJobFile job;
    std::istringstream in(std::string(buffer.begin(), buffer.end()),
                          std::ios::in | std::ios::binary);
    switch (kind) {
      case 1:
        ApplyJobToCurrentDocument(basic, in, job, true);
        break;
      case 2:
        HandleNewDetailsReply(basic, in, job);
        break;
      case 3:
        HandleExportReply(basic, in, job);
        break;
      default:
        break;
    }
  } catch (const UException& e) {
    TSLOG(tsu::kLogError) << e.what();
  } catch (...) {
    // A payload that is not a job in the expected form ends here.
  }
}

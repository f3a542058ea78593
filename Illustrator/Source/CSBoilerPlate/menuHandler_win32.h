// The plug-in's side of the desktop link: building and sending requests, the
// hidden reply window "TSIllWndProc", its window procedure, and the handling
// of received payloads on the timer tick. SendRequest, CreateReplyWindow,
// DestroyReplyWindow and HandleReceivedEvent are declared in Operations.h.
//
// A request is a message whose "what" names its kind ("about", "joblist",
// "details", "exported"), with "x" = true for a details request with a
// document, "v" = the payload in base64 for details and exported, and
// "sender" = "IllustratorCS" and "hwnd" = the low 32 bits of the reply
// window's handle as a signed decimal number. A "ping" message goes first, on
// its own connection; when it cannot be delivered the desktop application is
// started (see PipeTransport.h). No delivery failure is reported.
//
// The reply window answers kWmCopyData: 23262, 23293 and 59655 carry a job as
// UTF-16 hex text, decoded into the plug-in's pending slot with the kinds 1,
// 2 and 3 (a newer payload replaces one not yet handled); 42609 brings the
// host's main window to the front. Any other code, and any failure, answers 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Operations.h"
#include "platform/Ipc.h"
#include "utils/umessage.h"

namespace desklink {

inline constexpr char kReplyWindowClass[] = "TSIllWndProc";
inline constexpr char kHostWindowClass[] = "illustrator";

// The codes of the reply window's messages.
inline constexpr std::uintptr_t kCodeJobForDocument = 23262;  // kind 1
inline constexpr std::uintptr_t kCodeNewDetails = 23293;      // kind 2
inline constexpr std::uintptr_t kCodeExport = 59655;          // kind 3
inline constexpr std::uintptr_t kCodeBringToFront = 42609;

// The request message of a kind (without delivering it); the reply window is
// created first when there is none.
umessage BuildRequest(RequestKind kind, const std::vector<std::uint8_t>& payload);

// The reply window's handle; 0 when there is none.
tsp::WindowHandle ReplyWindow();

std::intptr_t ReplyWindowProc(tsp::WindowHandle window, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam);

// Decodes the UTF-16 hex text of `byteLength` bytes and stores the bytes
// with `kind` as the plug-in's pending payload. Throws std::runtime_error when
// there is no plug-in object.
void DecodeHexPayload(const void* data, std::size_t byteLength, int kind);

// Brings the host's main window (class kHostWindowClass), or the modal dialog
// it has open, to the front: restored when minimised, else raised and made
// the foreground window, around the system's foreground lock when it refuses
// (tsp::BringWindowToFront has the steps). Gives up silently when there is
// no such window or its application is hung.
void BringHostToFront();

}  // namespace desklink

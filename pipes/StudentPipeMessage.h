#pragma once
// The broker's request protocol. A request is one message: its id (32-bit
// little-endian), then, only when there is a payload, the payload's size and
// the payload. The reply is one message of exactly 4 bytes: a Win32 code, 0
// for success (OmbrixWin32Errors.h names them).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/base/OmbrixLittleEndian.h"

namespace ombrix::pipes {

enum class StudentPipeMessage : std::uint32_t {
    SetLoggingLevel = 1,    // 32-bit level
    SetLanguage = 2,        // UTF-16 text with its NUL ("En", "Fr")
    NoAction = 3,           // served, does nothing
    SetStartupMode = 4,     // 32-bit mode
    SetInputBlockMode = 5,  // 32-bit: 0 release one block, 1 add one, 2 release all
    SetWebFilterMode = 6,   // 32-bit: 0 unblock, 1 block
    SignOutApp = 12,        // 32-bit process id of the tray application
    OpenWebAddress = 13,    // an http or https address, UTF-8 without a NUL
};

// The 32-bit payloads of SetInputBlockMode and SetWebFilterMode.
enum class InputBlockMode : std::uint32_t {
    ReleaseOne = 0,
    Block = 1,
    ReleaseAll = 2,
};
enum class WebFilterMode : std::uint32_t {
    Unblock = 0,
    Block = 1,
};

constexpr std::uint32_t kReservedId = 0;  // never a request; a server answers it with 0 and nothing else
constexpr std::uint32_t kBufferSize = 512;
// The broker takes requests up to this size: a web address to open is the
// only one longer than kBufferSize.
constexpr std::uint32_t kLargestRequestSize = 16384;
constexpr std::size_t kIdSize = 4;
constexpr std::size_t kHeaderSize = 8;  // id and payload size
constexpr std::size_t kReplySize = 4;
// "S" below the caller's login identity.
constexpr const char16_t* kBrokerPipeName = u"S";
// How long a client waits for the server to take its request in hand before
// it gives up as busy.
constexpr std::chrono::milliseconds kPipeWait{1000};

// A request as the server reads it.
struct PipeRequest {
    std::uint32_t id = 0;
    std::uint32_t size = 0;               // the payload size the request claims
    const std::uint8_t* data = nullptr;   // the payload bytes that came; null when none
    std::uint32_t received = 0;           // how many came, perhaps fewer than claimed
};

// Reads `count` bytes of one request; a header cut short reads as zeros.
inline PipeRequest ReadRequest(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t header[kHeaderSize] = {};
    if (count > 0) {
        std::memcpy(header, bytes, count < sizeof header ? count : sizeof header);
    }
    PipeRequest request;
    request.id = ombrix::platform::base::GetU32(header);
    request.size = count > kIdSize ? ombrix::platform::base::GetU32(header + kIdSize) : 0;
    request.received = static_cast<std::uint32_t>(count > kHeaderSize ? count - kHeaderSize : 0);
    request.data = request.received > 0 ? bytes + kHeaderSize : nullptr;
    return request;
}

}  // namespace ombrix::pipes

#pragma once
// The broker's request protocol. A request is one message: its id (32-bit
// little-endian), then, only when there is a payload, the payload's size and
// the payload. The reply is one message of exactly 4 bytes: a Win32 code, 0
// for success (OmbrixWin32Errors.h names them).
#include <cstddef>
#include <cstdint>

#include "OmbrixLittleEndian.h"

namespace ombrix {

enum class StudentPipeMessage : std::uint32_t {
    SetLoggingLevel = 1,    // 32-bit level
    SetLanguage = 2,        // UTF-16 text with its NUL ("En", "Fr")
    SetStartupMode = 4,     // 32-bit mode
    SetInputBlockMode = 5,  // 32-bit: 0 release one block, 1 add one, 2 release all
    SetWebFilterMode = 6,   // 32-bit: 0 unblock, 1 block
    SignOutApp = 12,        // 32-bit process id of the tray application
};

namespace pipes {

constexpr std::uint32_t kReservedId = 0;  // never a request; a server answers it with 0 and nothing else
constexpr std::uint32_t kBufferSize = 512;
constexpr std::size_t kIdSize = 4;
constexpr std::size_t kHeaderSize = 8;  // id and payload size
constexpr std::size_t kReplySize = 4;
// "S" below the caller's login identity.
constexpr const char16_t* kBrokerPipeName = u"S";

}  // namespace pipes

}  // namespace ombrix

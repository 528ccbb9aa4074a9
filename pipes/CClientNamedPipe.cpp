#include "pipes/CClientNamedPipe.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "pipes/StudentPipeMessage.h"

namespace ombrix::pipes {

namespace win32 = ombrix::win32;

namespace {

constexpr int kMaxAttempts = 20;
constexpr std::chrono::milliseconds kRetryPause{50};

}  // namespace

CClientNamedPipe::CClientNamedPipe(const ombrix::wchar* name, const ombrix::wchar* prefix, std::uint32_t inSize,
                                   std::uint32_t outSize)
    : CBaseNamedPipe(inSize, outSize)
{
    BuildPipePath(name, prefix);
}

CClientNamedPipe::~CClientNamedPipe() = default;

bool CClientNamedPipe::GetLogonSid(ombrix::platform::login::LoginIdentity& sid)
{
    sid = ombrix::platform::login::CurrentLoginIdentity();
    return true;
}

std::uint32_t CClientNamedPipe::SendMessageW(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                             std::uint32_t& reply)
{
    if (id != pipes::kReservedId && (data != nullptr || size == 0)) {
        return sendMessage(id, size, data, &reply);
    }
    OMBRIX_LOG(3, "CClientNamedPipe::SendMessageW - invalid message data");
    return win32::kErrorInvalidData;
}

std::uint32_t CClientNamedPipe::sendMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                            std::uint32_t* reply)
{
    try {
        if (m_strPath.empty()) {
            OMBRIX_LOG(3, "CClientNamedPipe::sendMessage - null pipe name");
            return win32::kErrorBrokenPipe;
        }
        const std::uint64_t length = size == 0 ? pipes::kIdSize : std::uint64_t{size} + pipes::kHeaderSize;
        if (length > InSize()) {
            OMBRIX_LOG(3, "CClientNamedPipe::sendMessage - message is larger than input buffer");
            return win32::kErrorInsufficientBuffer;
        }
        if (OutSize() < pipes::kReplySize) {
            OMBRIX_LOG(3, "CClientNamedPipe::sendMessage - not enought output buffer");
            return win32::kErrorInsufficientBuffer;
        }
        std::uint8_t* request = m_pInBuffer.get();
        ombrix::platform::base::PutU32(request, id);
        if (size != 0) {
            ombrix::platform::base::PutU32(request + pipes::kIdSize, size);
            if (data != nullptr) {
                std::memcpy(request + pipes::kHeaderSize, data, size);
            }
        }

        std::uint32_t lastError = win32::kErrorFileNotFound;
        int attempts = 0;
        while (attempts < kMaxAttempts && lastError == win32::kErrorFileNotFound) {
            std::size_t received = 0;
            lastError = ombrix::platform::localpipe::CallLocalPipe(
                m_strPath, ombrix::platform::localpipe::PipeServerUser(), request, static_cast<std::size_t>(length),
                m_pOutBuffer.get(), OutSize(), received, pipes::kPipeWait);
            if (lastError == win32::kErrorSuccess) {
                if (received >= pipes::kReplySize) {
                    if (reply != nullptr) {
                        *reply = ombrix::platform::base::GetU32(m_pOutBuffer.get());
                    }
                    return win32::kErrorSuccess;
                }
                // Too short to hold a result: never taken for one.
                lastError = win32::kErrorInvalidData;
            }
            // The server is busy with a client and sees the wake-up once done.
            if (lastError == win32::kErrorPipeBusy && id == pipes::kReservedId) {
                return win32::kErrorSuccess;
            }
            std::this_thread::sleep_for(kRetryPause);
            ++attempts;
        }
        // Routine for the reserved id, which nobody waits for.
        const int severity = id == pipes::kReservedId                ? 0
                             : lastError == win32::kErrorFileNotFound ? m_nNoServerSeverity
                                                                      : 3;
        OMBRIX_LOG(severity, "CClientNamedPipe::sendMessage[" << id << "] - CallNamedPipe failed with error code "
                                                              << lastError << " after " << attempts << " attempts");
        return lastError;
    }
    OMBRIX_CATCH_ALL(return win32::kErrorUnhandledException;)
}

}  // namespace ombrix::pipes

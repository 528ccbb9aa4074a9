#include "bridge/CBrokerCommands.h"

#include <atomic>
#include <memory>

#include "pipes/CClientNamedPipe.h"
#include "platform/base/OmbrixLittleEndian.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/logging/OmbrixLog.h"

using ombrix::pipes::CClientNamedPipe;
using ombrix::pipes::InputBlockMode;
using ombrix::pipes::StudentPipeMessage;
using ombrix::pipes::WebFilterMode;
using ombrix::platform::base::PutU32;
using ombrix::platform::logging::log_severity_debug;

namespace ombrix::bridge {

namespace {

// Whether this process has said that no broker runs: once, and again only
// after a broker has answered in between, rather than at every attention
// screen and demo.
std::atomic<bool> g_bNoBrokerSaid{false};

}  // namespace

std::uint32_t SendBrokerRequest(StudentPipeMessage id, std::uint32_t mode)
{
    try {
        std::uint8_t payload[4] = {};
        PutU32(payload, mode);
        std::uint32_t reply = 0;
        // A pipe object per request: nothing stays connected between them.
        auto pipe = std::make_unique<CClientNamedPipe>(pipes::kBrokerPipeName, nullptr, pipes::kBufferSize,
                                                       pipes::kBufferSize);
        pipe->SetNoServerSeverity(log_severity_debug);
        const std::uint32_t transport =
            pipe->SendMessageW(static_cast<std::uint32_t>(id), sizeof payload, payload, reply);
        if (transport == win32::kErrorFileNotFound) {
            if (!g_bNoBrokerSaid.exchange(true)) {
                OMBRIX_LOG(3, "ombrix::bridge::SendBrokerRequest - no broker runs for this session: input blocking "
                              "and web filtering are not applied (said once, until a broker answers)");
            }
        } else if (transport == 0) {
            g_bNoBrokerSaid.store(false);
        }
        return transport != 0 ? transport : reply;
    }
    OMBRIX_CATCH_ALL(return win32::kErrorUnhandledException;)
}

bool CInputBlockerCommand::Block()
{
    try {
        std::lock_guard<std::mutex> lock(m_lock);
        OMBRIX_LOG(1, "CInputBlockerCommand::Block");
        if (ombrix::bridge::SendBrokerRequest(StudentPipeMessage::SetInputBlockMode,
                                              static_cast<std::uint32_t>(InputBlockMode::Block)) != 0) {
            return false;
        }
        ++m_nCount;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CInputBlockerCommand::UnBlock(bool bAll)
{
    try {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nCount <= 0) {
            return true;
        }
        OMBRIX_LOG(1, "CInputBlockerCommand::UnBlock" << (bAll ? " - All" : ""));
        const InputBlockMode mode = bAll ? InputBlockMode::ReleaseAll : InputBlockMode::ReleaseOne;
        if (ombrix::bridge::SendBrokerRequest(StudentPipeMessage::SetInputBlockMode,
                                              static_cast<std::uint32_t>(mode)) != 0) {
            return false;
        }
        m_nCount = bAll ? 0 : m_nCount - 1;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::int32_t CInputBlockerCommand::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCount;
}

void CWebFilterCommand::Start()
{
    try {
        OMBRIX_LOG(1, "CWebFilterCommand::Start");
        std::lock_guard<std::mutex> lock(m_lock);
        if (ombrix::bridge::SendBrokerRequest(StudentPipeMessage::SetWebFilterMode,
                                              static_cast<std::uint32_t>(WebFilterMode::Block)) == 0) {
            ++m_nCount;
        }
    }
    OMBRIX_CATCH_ALL()
}

void CWebFilterCommand::Stop()
{
    try {
        OMBRIX_LOG(1, "CWebFilterCommand::Stop");
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nCount <= 0) {
            return;
        }
        if (ombrix::bridge::SendBrokerRequest(StudentPipeMessage::SetWebFilterMode,
                                              static_cast<std::uint32_t>(WebFilterMode::Unblock)) == 0) {
            --m_nCount;
        }
    }
    OMBRIX_CATCH_ALL()
}

std::int32_t CWebFilterCommand::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCount;
}

}  // namespace ombrix::bridge

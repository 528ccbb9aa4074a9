#include "CServerNamedPipe.h"

#include <algorithm>
#include <cstring>

#include "OmbrixLog.h"
#include "OmbrixWin32Errors.h"
#include "StudentPipeMessage.h"

namespace win32 = ombrix::win32;
namespace pipes = ombrix::pipes;
using ombrix::platform::CLocalPipeConnection;

namespace {

// A client writes its request as soon as it is connected; one that sends
// nothing must not hold up the session's other requests for ever.
constexpr std::chrono::milliseconds kRequestWait{2000};
// A listener short of descriptors or memory waits this long before it tries
// the pending client again.
constexpr std::chrono::milliseconds kShortageWait{100};

}  // namespace

CServerNamedPipe::CServerNamedPipe(std::shared_ptr<IPipeMessageCallback> callback, bool secure, std::uint32_t inSize,
                                   std::uint32_t outSize)
    : CBaseNamedPipe(inSize, outSize), m_wpCallback(callback), m_bSecure(secure)
{
}

CServerNamedPipe::~CServerNamedPipe()
{
    Close();
}

bool CServerNamedPipe::GetLogonSid(ombrix::platform::LoginIdentity& sid)
{
    try {
        std::lock_guard<std::mutex> lock(m_sidLock);
        if (!m_logonSid) {
            m_logonSid = ombrix::platform::CurrentLoginIdentity();
        }
        sid = *m_logonSid;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CServerNamedPipe::Listen(const ombrix::wchar* name, const ombrix::wchar* prefix)
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        if (m_bRunning) {
            return true;
        }
        if (!BuildPipePath(name, prefix)) {
            OMBRIX_LOG(3, "CServerNamedPipe::Listen - failed to create pipe name");
            return false;
        }
        // A thread that ended by itself has cleared the running flag and is
        // about to return, or has.
        if (m_listener.joinable()) {
            m_listener.join();
        }
        if (!Create()) {
            return false;
        }
        m_bRunning = true;
        m_listener = std::thread(&CServerNamedPipe::DoListenThread, this);
        return m_bRunning;
    }
    OMBRIX_CATCH_ALL(m_bRunning = false; m_pipe.Close(); return false;)
}

bool CServerNamedPipe::Close()
{
    if (m_listenerId.load() == std::this_thread::get_id()) {
        OMBRIX_LOG(3, "CServerNamedPipe::Close - called on the listening thread");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        m_bRunning = false;
        m_stop.Signal();
        if (m_listener.joinable()) {
            m_listener.join();
        }
        m_pipe.Close();
        m_stop.Close();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CServerNamedPipe::Create()
{
    if (m_strPath.empty()) {
        OMBRIX_LOG(3, "CServerNamedPipe::Create - null pipe name");
        return false;
    }
    std::optional<uid_t> owner;
    if (m_bSecure) {
        uid_t user = 0;
        if (!GetLogonSecurityAttributes(user)) {
            OMBRIX_LOG(3, "CServerNamedPipe::Create - failed to get logon security attributes");
            return false;
        }
        owner = user;
    }
    int rc = m_stop.Create();
    if (rc == 0) {
        rc = m_pipe.Open(m_strPath, owner);
    }
    if (rc != 0) {
        OMBRIX_LOG(3, "CServerNamedPipe::Create - failed to create named pipe [" << m_strPath << ": "
                                                                                 << std::strerror(rc) << "]");
        m_stop.Close();
        return false;
    }
    return true;
}

void CServerNamedPipe::DoListenThread()
{
    m_listenerId = std::this_thread::get_id();
    try {
        while (m_bRunning) {
            CLocalPipeConnection client;
            const int rc = m_pipe.Accept(m_stop, client);
            if (rc == ombrix::platform::kPipeStopped) {
                break;
            }
            if (rc != 0) {
                if (ombrix::platform::IsTransientAcceptError(rc)) {
                    if (ombrix::platform::IsResourceShortage(rc) && m_stop.Wait(kShortageWait)) {
                        break;
                    }
                    continue;
                }
                OMBRIX_LOG(3, "CServerNamedPipe::Connect - failed with error code " << rc);
                OMBRIX_LOG(3, "CServerNamedPipe::DoListenThread - failed to connect to the pipe");
                break;
            }
            if (!VerifyClient(client)) {
                continue;  // closed on, with no reply
            }
            bool stopped = false;
            const std::uint32_t result = ReadMessage(client, stopped);
            if (stopped) {
                break;
            }
            WriteMessage(client, result);
        }
    }
    OMBRIX_CATCH_ALL()
    // Never seen as listening while nobody listens: the pipe goes with the
    // thread, so clients hear that no server is there instead of waiting on a
    // queue nobody reads.
    m_pipe.Close();
    m_bRunning = false;
    m_listenerId = std::thread::id();
}

bool CServerNamedPipe::VerifyClient(const CLocalPipeConnection& client)
{
    ombrix::platform::LoginIdentity sid;
    uid_t peer = 0;
    if (!GetLogonSid(sid) || !client.PeerUser(peer)) {
        return false;
    }
    return peer == sid.uid || peer == 0;
}

std::uint32_t CServerNamedPipe::ReadMessage(CLocalPipeConnection& client, bool& stopped)
{
    try {
        if (OutSize() > 0) {
            std::memset(m_pOutBuffer.get(), 0, OutSize());
        }
        std::size_t received = 0;
        bool truncated = false;
        const int rc = client.Receive(m_pOutBuffer.get(), OutSize(), received, truncated, m_stop, kRequestWait);
        if (rc == ombrix::platform::kPipeStopped) {
            stopped = true;
            return win32::kErrorSuccess;
        }
        if (rc == EPIPE) {
            OMBRIX_LOG(1, "CServerNamedPipe::ReadMessage - client disconnected");
            return win32::kErrorBrokenPipe;
        }
        if (rc == ETIMEDOUT) {
            OMBRIX_LOG(2, "CServerNamedPipe::ReadMessage - no request from the client in time");
            return win32::kErrorTimeout;
        }
        const std::uint32_t error = truncated ? win32::kErrorMoreData : ombrix::platform::PipeErrorFromErrno(rc);
        if (error != win32::kErrorSuccess) {
            OMBRIX_LOG(3, "CServerNamedPipe::ReadMessage - ReadFile failed with error code " << error);
            return error;
        }
        return TranslateMessage(received);
    }
    OMBRIX_CATCH_ALL(return win32::kErrorUnhandledException;)
}

std::uint32_t CServerNamedPipe::TranslateMessage(std::size_t bytes)
{
    try {
        const auto callback = m_wpCallback.lock();
        if (!callback) {
            OMBRIX_LOG(3, "CServerNamedPipe::TranslateMessage - invalid callback object");
            return win32::kErrorNoCallbackActive;
        }
        // Fewer bytes than the header read as zeros, the buffer was cleared.
        std::uint8_t header[pipes::kHeaderSize] = {};
        std::memcpy(header, m_pOutBuffer.get(), std::min(bytes, sizeof header));
        const std::uint32_t id = ombrix::GetU32(header);
        const std::uint32_t size = bytes > pipes::kIdSize ? ombrix::GetU32(header + pipes::kIdSize) : 0;
        const auto received = static_cast<std::uint32_t>(bytes > pipes::kHeaderSize ? bytes - pipes::kHeaderSize : 0);
        if (id == pipes::kReservedId) {
            return win32::kErrorSuccess;
        }
        const std::uint8_t* data = received > 0 ? m_pOutBuffer.get() + pipes::kHeaderSize : nullptr;
        return callback->OnMessage(id, size, data, received);
    }
    OMBRIX_CATCH_ALL(return win32::kErrorUnhandledException;)
}

void CServerNamedPipe::WriteMessage(CLocalPipeConnection& client, std::uint32_t result)
{
    if (InSize() < pipes::kReplySize) {
        OMBRIX_LOG(3, "CServerNamedPipe::WriteMessage - message is larger than input buffer");
        return;
    }
    std::memset(m_pInBuffer.get(), 0, InSize());
    ombrix::PutU32(m_pInBuffer.get(), result);
    const int rc = client.Send(m_pInBuffer.get(), pipes::kReplySize);
    if (rc != 0) {
        OMBRIX_LOG(3, "CServerNamedPipe::WriteMessage - write message failed with error code "
                          << ombrix::platform::PipeErrorFromErrno(rc));
    }
}

#pragma once
// What both ends of the broker pipe share: the pipe's name and path, and the
// two message buffers. Each login identity (user and login session) has its
// own pipe, named by the identity's text and placed in the run-time folder,
// so a client finds its own session's broker without configuration.
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/login/OmbrixLoginIdentity.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::pipes {

class CBaseNamedPipe {
public:
    // The buffers are allocated zero-filled with exactly these sizes; a size
    // of 0, or an allocation that failed, leaves that buffer missing, and the
    // operations that need it treat it as size 0.
    CBaseNamedPipe(std::uint32_t inSize, std::uint32_t outSize);
    virtual ~CBaseNamedPipe();
    CBaseNamedPipe(const CBaseNamedPipe&) = delete;
    CBaseNamedPipe& operator=(const CBaseNamedPipe&) = delete;

    // The login identity whose pipe this end uses; each end says which.
    virtual bool GetLogonSid(ombrix::platform::login::LoginIdentity& sid);

    // The pipe's name is the prefix when one is given (even empty), else the
    // login identity's text, followed directly by `name`; the path is the
    // run-time folder and that name. Refuses a name that is empty, "." or
    // "..", holds a slash, or makes a path too long for a socket; the name and
    // path are then empty.
    bool BuildPipePath(const ombrix::wchar* name, const ombrix::wchar* prefix);
    bool GetLogonSidString(std::string& text);
    // The user a secure server's socket belongs to (mode 0600): the login
    // identity's user. Root passes the file's access check as well.
    bool GetLogonSecurityAttributes(uid_t& owner);

    const std::string& GetPipeName() const { return m_strName; }
    const std::string& GetPipePath() const { return m_strPath; }

protected:
    std::uint32_t InSize() const { return m_pInBuffer ? m_nInSize : 0; }
    std::uint32_t OutSize() const { return m_pOutBuffer ? m_nOutSize : 0; }

    std::string m_strName;
    std::string m_strPath;
    // Named from the owning end: the client assembles its request in the
    // input buffer and receives the reply into the output buffer; the server
    // receives a request into its output buffer and assembles its reply in its
    // input buffer.
    std::uint32_t m_nInSize;
    std::unique_ptr<std::uint8_t[]> m_pInBuffer;
    std::uint32_t m_nOutSize;
    std::unique_ptr<std::uint8_t[]> m_pOutBuffer;
};

}  // namespace ombrix::pipes

#include "pipes/CBaseNamedPipe.h"

#include <new>

#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::pipes {

namespace {

std::unique_ptr<std::uint8_t[]> NewBuffer(std::uint32_t size)
{
    if (size == 0) {
        return nullptr;
    }
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

// Appends the text in UTF-8; false for text that is not well-formed.
bool AppendText(const ombrix::wchar* wide, std::string& text)
{
    std::string narrow;
    if (!ombrix::platform::base::Utf16ToUtf8(wide, narrow)) {
        return false;
    }
    text += narrow;
    return true;
}

bool ValidPipeName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

CBaseNamedPipe::CBaseNamedPipe(std::uint32_t inSize, std::uint32_t outSize)
    : m_nInSize(inSize), m_pInBuffer(NewBuffer(inSize)), m_nOutSize(outSize), m_pOutBuffer(NewBuffer(outSize))
{
}

CBaseNamedPipe::~CBaseNamedPipe() = default;

bool CBaseNamedPipe::GetLogonSid(ombrix::platform::login::LoginIdentity&)
{
    return false;
}

bool CBaseNamedPipe::GetLogonSidString(std::string& text)
{
    ombrix::platform::login::LoginIdentity sid;
    if (!GetLogonSid(sid)) {
        return false;
    }
    text = ombrix::platform::login::LoginIdentityText(sid);
    return true;
}

bool CBaseNamedPipe::GetLogonSecurityAttributes(uid_t& owner)
{
    ombrix::platform::login::LoginIdentity sid;
    if (!GetLogonSid(sid)) {
        return false;
    }
    owner = sid.uid;
    return true;
}

bool CBaseNamedPipe::BuildPipePath(const ombrix::wchar* name, const ombrix::wchar* prefix)
{
    try {
        m_strName.clear();
        m_strPath.clear();
        std::string text;
        if (prefix != nullptr ? !AppendText(prefix, text) : !GetLogonSidString(text)) {
            return false;
        }
        if (name != nullptr && !AppendText(name, text)) {
            return false;
        }
        const std::string path = ombrix::platform::localpipe::PipeRuntimeDirectory() + "/" + text;
        if (!ValidPipeName(text) || path.size() > ombrix::platform::localpipe::MaxPipePathLength()) {
            return false;
        }
        m_strName = text;
        m_strPath = path;
        return true;
    }
    OMBRIX_CATCH_ALL(m_strName.clear(); m_strPath.clear(); return false;)
}

}  // namespace ombrix::pipes

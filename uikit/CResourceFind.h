#pragma once
// Finds a resource in a bundle and hands out its bytes. A null bundle means
// the process's resource chain: the current resource handle, the language
// bundle, the application's own and the libraries' own, in that order.
#include <cstdint>
#include <string>

#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::uikit {

class CResourceFind {
public:
    CResourceFind(std::uint32_t id, const std::string& type, ombrix::platform::resources::BundlePtr module);
    CResourceFind(const std::string& name, const std::string& type, ombrix::platform::resources::BundlePtr module);
    virtual ~CResourceFind() = default;
    CResourceFind(const CResourceFind&) = delete;
    CResourceFind& operator=(const CResourceFind&) = delete;

    // Null when not found.
    const std::uint8_t* GetBuffer() const { return m_pBuffer; }
    // 0 when not found.
    unsigned GetSize() const { return m_nSize; }
    // The bytes up to the first zero byte, or all of them when there is none,
    // read as UTF-8 (the locale's text), else byte by byte.
    ombrix::wstring GetAsciiBuffer() const;

private:
    // 0 on success, else the error code that was logged.
    std::uint32_t _Find(const ombrix::platform::resources::ResourceId& id, const std::string& type,
                        ombrix::platform::resources::BundlePtr module);

    ombrix::platform::resources::BundlePtr m_spOwner;  // keeps the bytes alive
    const std::uint8_t* m_pBuffer = nullptr;
    unsigned m_nSize = 0;
};

}  // namespace ombrix::uikit

#pragma once
// Makes a bundle the process's resource handle for a scope and puts the
// previous one back at its end.
#include "platform/resources/OmbrixResourceBundle.h"

namespace ombrix::uikit {

class CResourceOverride {
public:
    explicit CResourceOverride(ombrix::platform::resources::BundlePtr module);
    ~CResourceOverride();
    CResourceOverride(const CResourceOverride&) = delete;
    CResourceOverride& operator=(const CResourceOverride&) = delete;

    const ombrix::platform::resources::BundlePtr& GetResourceHandle() const { return m_hModule; }

private:
    ombrix::platform::resources::BundlePtr m_hModule;
    ombrix::platform::resources::BundlePtr m_hPrevious;
};

}  // namespace ombrix::uikit

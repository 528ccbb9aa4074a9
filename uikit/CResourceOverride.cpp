#include "uikit/CResourceOverride.h"

#include "platform/resources/OmbrixResourceChain.h"

namespace ombrix::uikit {

CResourceOverride::CResourceOverride(ombrix::res::BundlePtr module)
    : m_hModule(std::move(module)), m_hPrevious(ombrix::res::CResourceChain::Process().GetResourceHandle())
{
    ombrix::res::CResourceChain::Process().SetResourceHandle(m_hModule);
}

CResourceOverride::~CResourceOverride()
{
    if (m_hPrevious) {
        ombrix::res::CResourceChain::Process().SetResourceHandle(m_hPrevious);
    }
}

}  // namespace ombrix::uikit

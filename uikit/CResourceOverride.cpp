/*
 * Swaps the process-wide resource handle: the initialiser list records the current handle before
 * the body replaces it, and the destructor restores a recorded one, so nested overrides must end
 * in reverse order.
 */
#include "uikit/CResourceOverride.h"

#include "platform/resources/OmbrixResourceChain.h"

namespace ombrix::uikit {

CResourceOverride::CResourceOverride(ombrix::platform::resources::BundlePtr module)
    : m_hModule(std::move(module)),
      m_hPrevious(ombrix::platform::resources::CResourceChain::Process().GetResourceHandle())
{
    ombrix::platform::resources::CResourceChain::Process().SetResourceHandle(m_hModule);
}

CResourceOverride::~CResourceOverride()
{
    if (m_hPrevious) {
        ombrix::platform::resources::CResourceChain::Process().SetResourceHandle(m_hPrevious);
    }
}

}  // namespace ombrix::uikit

#pragma once
// Creation functions that hide the concrete classes behind their interfaces,
// and the helpers object that packages them. Nothing here keeps state: every
// call makes a new, independent object.
#include <cstdint>
#include <memory>

#include "IOmbrixHelpers.h"

namespace ombrix {

// A client even for a base address it cannot use: that client logs why and
// sends nothing. Empty only when making it failed.
std::shared_ptr<IOmbrixHTTPClient> CreateHTTPClient(ombrix::wstring strBaseUri, const ombrix::wstring& strProxy);

}  // namespace ombrix

class COmbrixHelpersImpl : public IOmbrixHelpers {
public:
    std::shared_ptr<IOmbrixHTTPClient> CreateHTTPClient(const ombrix::wstring& strBaseUri,
                                                        const ombrix::wstring& strProxy) override;
    std::shared_ptr<IOmbrixStorage> CreateStorage(std::int32_t nType) override;
};

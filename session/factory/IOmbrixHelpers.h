#pragma once
// The factory of HTTP clients and storages handed to the web-services library,
// which calls it by slot: the order and the types are fixed.
#include <cstdint>
#include <memory>

#include "session/webservices/IOmbrixHTTPClient.h"
#include "session/messages/IOmbrixStorage.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::factory {

class IOmbrixHelpers {
public:
    virtual ~IOmbrixHelpers() = default;
    virtual std::shared_ptr<ombrix::webservices::IOmbrixHTTPClient> CreateHTTPClient(const ombrix::wstring& strBaseUri,
                                                                const ombrix::wstring& strProxy) = 0;
    // 0 a JSON document; XML (1) and any other type give an empty pointer.
    virtual std::shared_ptr<ombrix::messages::IOmbrixStorage> CreateStorage(std::int32_t nType) = 0;
};

}  // namespace ombrix::factory

#pragma once
// The HTTP client lent to the web-services library: one base address, requests
// with parameters, every outcome reported to a callback. That library calls it
// by slot: the first four slots and their types are fixed; PUT and DELETE come
// after them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "session/webservices/IOmbrixHTTPResponse.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::webservices {

class IOmbrixHTTPClient {
public:
    using Parameters = std::map<ombrix::wstring, ombrix::wstring>;
    using Callback = std::function<void(std::shared_ptr<IOmbrixHTTPResponse>)>;

    // The content kind of a form-encoded body; every other kind sends an empty
    // text body.
    static constexpr std::int32_t kContentFormEncoded = 5;

    virtual ~IOmbrixHTTPClient() = default;

    // Requests to the old address keep running unless bCancelPending is set.
    virtual void SetBaseUri(const ombrix::wstring& strBaseUri, bool bCancelPending) = 0;
    // Each request returns its id at once (empty when it could not be made) and
    // reports to the callback later, unless bWait asks to return only after the
    // callback has run.
    virtual std::string Get(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                            bool bWait) = 0;
    virtual std::string Post(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                             std::int32_t nContentKind, bool bWait) = 0;
};

}  // namespace ombrix::webservices

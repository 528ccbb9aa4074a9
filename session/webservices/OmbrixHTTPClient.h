#pragma once
// The HTTP client handed out by the factory: a thin face over the
// implementation, whose requests may outlive it. Destroying it cancels the
// requests still waiting for their response and returns once every one of
// them has let the implementation go, so no callback comes afterwards. It must
// not be destroyed from inside one of its own callbacks.
#include <chrono>
#include <memory>
#include <string>

#include "session/webservices/IOmbrixHTTPClient.h"
#include "session/webservices/OmbrixHTTPDefaults.h"
#include "session/webservices/OmbrixReleaseSignal.h"

namespace ombrix::webservices {

class COmbrixHTTPClientImpl;

class COmbrixHTTPClient : public IOmbrixHTTPClient {
public:
    // proxy: empty, "auto" or "host:port". timeout: how long a request may take
    // from connecting to the end of its response.
    COmbrixHTTPClient(const ombrix::wstring& strBaseUri, const ombrix::wstring& strProxy,
                      std::chrono::milliseconds timeout = ombrix::webservices::kDefaultRequestTimeout);
    ~COmbrixHTTPClient() override;

    COmbrixHTTPClient(const COmbrixHTTPClient&) = delete;
    COmbrixHTTPClient& operator=(const COmbrixHTTPClient&) = delete;

    void SetBaseUri(const ombrix::wstring& strBaseUri, bool bCancelPending) override;
    std::string Get(const ombrix::wstring& strPath, const Parameters& params, Callback callback, bool bWait) override;
    std::string Post(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                     std::int32_t nContentKind, bool bWait) override;

private:
    std::shared_ptr<COmbrixHTTPClientImpl> m_spImpl;  // null when it could not be made
    std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> m_spImplGone;
};

}  // namespace ombrix::webservices

#pragma once
// One kind of POST request to the product's cloud services: a path below the
// services address, parameters sent as a form-encoded body (never in the
// address, and never logged: they carry the access token), and the outcome
// handed to the subclass. Every DoPost that returns true ends in exactly one
// of the two handlers, on a thread of the HTTP client; a request that cannot
// be started also reports its error (on the caller's thread) and returns
// false. Only https addresses are used, and http on a loopback address.
//
// A subclass must call CancelRequests in its own destructor: no handler runs
// after that call returns. It must not be destroyed from inside a handler.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/OmbrixText.h"
#include "platform/threads/OmbrixThreads.h"

namespace ombrix::factory { class IOmbrixHelpers; }
namespace ombrix::webservices { class IOmbrixHTTPClient; }
namespace ombrix::webservices { class IOmbrixHTTPResponse; }
namespace ombrix::messages { class IOmbrixStorage; }

namespace ombrix::bridge::webservices {

class COmbrixBaseSettings;

// The result codes of a failed request, as the error handler gets them.
enum ServiceResult : std::uint32_t {
    kResultRequestFailed = 1001,     // the request could not be made, or failed in an unforeseen way
    kResultTransportFailed = 1002,   // no connection, a refused certificate, a time-out, a body cut short
    kResultStatusRefused = 1003,     // an HTTP status other than those below
    kResultMalformedResponse = 1004, // a success without a JSON document
    kResultAddressRefused = 1007,    // no usable services address: not https, or none at all
    kResultUnauthorized = 1008,      // 401 or 403: no valid access token
    kResultTooManyRequests = 1009,   // 429: the service asks to be left alone for a while
};

class CZuvidServicePost {
public:
    using Parameters = std::map<ombrix::wstring, ombrix::wstring>;

    // The window is the application's; requests need none here.
    CZuvidServicePost(ombrix::WindowHandle hWnd, const std::shared_ptr<ombrix::factory::IOmbrixHelpers>& spHelpers,
                      const std::shared_ptr<COmbrixBaseSettings>& spSettings, const ombrix::wstring& strPath);
    virtual ~CZuvidServicePost();
    CZuvidServicePost(const CZuvidServicePost&) = delete;
    CZuvidServicePost& operator=(const CZuvidServicePost&) = delete;

    // True when the request went out; its answer comes to a handler later.
    bool DoPost(const Parameters& params);

protected:
    std::shared_ptr<COmbrixBaseSettings> GetSettings() const;
    // nKind: how the request ended (the HTTP client's result kind), nResult:
    // a ServiceResult, nStatus: the HTTP status, 0 without one.
    virtual void HandleResponseError(std::uint32_t nKind, std::uint32_t nResult, std::uint32_t nStatus) = 0;
    // The response's JSON document.
    virtual void HandleResponseSuccess(std::shared_ptr<ombrix::messages::IOmbrixStorage> spResponse) = 0;
    // Ends the requests under way: their handlers never run.
    void CancelRequests();

private:
    void OnResponse(const std::shared_ptr<ombrix::webservices::IOmbrixHTTPResponse>& spResponse);

    std::shared_ptr<ombrix::factory::IOmbrixHelpers> m_spHelpers;
    std::shared_ptr<COmbrixBaseSettings> m_spSettings;
    ombrix::wstring m_strPath;

    std::mutex m_clientLock;
    std::shared_ptr<ombrix::webservices::IOmbrixHTTPClient> m_spClient;  // for the address and proxy below
    ombrix::wstring m_strClientAddress;
    ombrix::wstring m_strClientProxy;
};

}  // namespace ombrix::bridge::webservices

#pragma once
// The one implementation of IOmbrixHTTPResponse. It is filled on the thread
// that finishes the request and then handed over; nothing locks it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/variant.hpp>

#include "session/webservices/IOmbrixHTTPResponse.h"

namespace ombrix::webservices {

// What became of a request.
enum HTTPResultKind : std::int32_t {
    eHTTPResultNone = 0,         // not classified yet
    eHTTPResultSuccess = 1,      // a response with a status from 200 to 299
    eHTTPResultStatusError = 2,  // a response with any other status
    eHTTPResultHttpError = 3,    // the transport failed: no connection, time-out, a body that cannot be read
    eHTTPResultError = 4,        // anything else went wrong, the callback itself included
};

class COmbrixResponse : public IOmbrixHTTPResponse {
public:
    explicit COmbrixResponse(std::int32_t nResult);
    ~COmbrixResponse() override;

    bool GetTextBody(std::shared_ptr<ombrix::wstring>& spBody) override;
    bool GetJsonBody(std::shared_ptr<ombrix::messages::IOmbrixStorage>& spBody) override;
    bool GetBinaryBody(std::shared_ptr<std::vector<unsigned char>>& spBody) override;
    bool SetTextBody(const std::shared_ptr<ombrix::wstring>& spBody) override;
    bool SetJsonBody(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spBody) override;
    bool SetBinaryBody(const std::shared_ptr<std::vector<unsigned char>>& spBody) override;
    std::int32_t GetResult() override;
    void SetResult(std::int32_t nResult) override;
    std::string GetRequestId() override;
    void SetRequestId(std::string strRequestId) override;
    std::uint16_t GetStatusCode() override;
    void SetStatusCode(std::uint16_t nStatus) override;

    // The alternatives in this order: bytes, JSON document, UTF-16 text.
    using Body = boost::variant<std::shared_ptr<std::vector<unsigned char>>, std::shared_ptr<ombrix::messages::IOmbrixStorage>,
                                std::shared_ptr<ombrix::wstring>>;

private:
    Body m_body;
    std::int32_t m_nResult;
    std::uint16_t m_nStatus = 0;  // stays 0 for a request that got no response
    std::string m_strRequestId;
};

}  // namespace ombrix::webservices

#pragma once
// The outcome of one HTTP request as the web-services library reads it: the
// result kind, the request id, the HTTP status and a body typed by its content
// type. That library calls it by slot: the order of the operations and their
// types are fixed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/messages/IOmbrixStorage.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::webservices {

class IOmbrixHTTPResponse {
public:
    virtual ~IOmbrixHTTPResponse() = default;

    // Each getter copies the body out and answers true only when the body is of
    // its kind; otherwise it leaves its argument alone.
    virtual bool GetTextBody(std::shared_ptr<ombrix::wstring>& spBody) = 0;
    virtual bool GetJsonBody(std::shared_ptr<ombrix::messages::IOmbrixStorage>& spBody) = 0;
    virtual bool GetBinaryBody(std::shared_ptr<std::vector<unsigned char>>& spBody) = 0;
    virtual bool SetTextBody(const std::shared_ptr<ombrix::wstring>& spBody) = 0;
    virtual bool SetJsonBody(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spBody) = 0;
    virtual bool SetBinaryBody(const std::shared_ptr<std::vector<unsigned char>>& spBody) = 0;
    virtual std::int32_t GetResult() = 0;
    virtual void SetResult(std::int32_t nResult) = 0;
    virtual std::string GetRequestId() = 0;
    virtual void SetRequestId(std::string strRequestId) = 0;
    virtual std::uint16_t GetStatusCode() = 0;
    virtual void SetStatusCode(std::uint16_t nStatus) = 0;
};

}  // namespace ombrix::webservices

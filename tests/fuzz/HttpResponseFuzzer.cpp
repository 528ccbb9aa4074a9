// Arbitrary answers from a web service against the HTTP client's response
// readers: the Content-Type picks the reader (text with its charset, bytes, a
// JSON document, or none) and the body is decoded as the client decodes it.
// A body the library cannot decode fails with an exception, which the client
// turns into an error result; anything else escaping is a finding.
//
// Input: the Content-Type value up to the first line feed, then the body.
#include <cpprest/http_msg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "session/webservices/OmbrixHTTPClientImpl.h"
#include "session/webservices/OmbrixHTTPResponse.h"

using ombrix::webservices::COmbrixResponse;
using ombrix::webservices::eHTTPResultSuccess;
using ombrix::webservices::COmbrixHTTPClientImpl;

using ombrix::messages::IOmbrixStorage;

namespace {

void Exercise(const std::shared_ptr<COmbrixResponse>& spResponse)
{
    std::shared_ptr<ombrix::wstring> spText;
    std::shared_ptr<IOmbrixStorage> spJson;
    std::shared_ptr<std::vector<unsigned char>> spBytes;
    spResponse->GetTextBody(spText);
    spResponse->GetJsonBody(spJson);
    spResponse->GetBinaryBody(spBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* end = data + size;
    const auto* newline = std::find(data, end, static_cast<std::uint8_t>('\n'));
    const std::string contentType(data, newline);
    const std::vector<unsigned char> body(newline == end ? end : newline + 1, end);

    web::http::http_response response(web::http::status_codes::OK);
    try {
        response.set_body(body);
        response.headers().set_content_type(contentType);
    } catch (const std::exception&) {
        return 0;  // not a header the library would have taken off the wire
    }
    auto spResponse = std::make_shared<COmbrixResponse>(eHTTPResultSuccess);
    try {
        // The body is all in memory: the reader's task ends without waiting
        // for the network.
        Exercise(COmbrixHTTPClientImpl::SetResponseBody(response, spResponse).get());
    } catch (const std::exception&) {
        // Reported to the caller as an error result.
    }
    return 0;
}

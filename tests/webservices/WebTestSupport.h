#pragma once
// Helpers of the web-service tests: a callback that records responses and
// lets the test wait for them, and text conversions for literals.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cpprest/version.h>

#include "session/webservices/IOmbrixHTTPClient.h"
#include "platform/base/OmbrixText.h"
#include "tests/support/OmbrixRecord.h"
#include "tests/support/OmbrixTestLatch.h"

namespace webtest {

// Runs f on another thread; true when it returned within the deadline. A call
// that hangs cannot be recovered from: the test fails and the process ends at
// once rather than run on beside it.
template <class F>
bool ReturnsWithin(std::chrono::milliseconds deadline, F f)
{
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(f));
    std::future<void> done = task->get_future();
    std::thread runner([task] { (*task)(); });
    if (done.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "call did not return in time";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    runner.join();
    return true;
}

// ASCII text as the interfaces' UTF-16.
inline ombrix::wstring U16(const std::string& ascii)
{
    return ombrix::wstring(ascii.begin(), ascii.end());
}

// The header line the HTTP library adds to every request, as it writes it.
inline std::string UserAgentLine()
{
    return "User-Agent:cpprestsdk/" + std::to_string(CPPREST_VERSION_MAJOR) + "." +
           std::to_string(CPPREST_VERSION_MINOR) + "." + std::to_string(CPPREST_VERSION_REVISION) + "\r\n";
}

// What a callback saw of one response, read on the callback's thread.
struct SeenResponse {
    std::int32_t nResult = -1;
    std::uint16_t nStatus = 0;
    std::string strRequestId;
    std::shared_ptr<ombrix::webservices::IOmbrixHTTPResponse> spResponse;
};

// Hands out callbacks that record every response. The records live in a
// shared state, so a callback that comes late never touches a dead recorder.
class CResponseRecorder {
public:
    ombrix::webservices::IOmbrixHTTPClient::Callback Callback() const
    {
        return [state = m_spState](std::shared_ptr<ombrix::webservices::IOmbrixHTTPResponse> spResponse) {
            SeenResponse seen;
            if (spResponse) {
                seen.nResult = spResponse->GetResult();
                seen.nStatus = spResponse->GetStatusCode();
                seen.strRequestId = spResponse->GetRequestId();
            }
            seen.spResponse = std::move(spResponse);
            state->Add(std::move(seen));
        };
    }

    bool WaitFor(std::size_t n, std::chrono::milliseconds deadline = ombrix::test::kTestDeadline) const
    {
        return m_spState->WaitCount(n, deadline);
    }
    std::vector<SeenResponse> Seen() const { return m_spState->All(); }
    std::size_t Count() const { return m_spState->Count(); }

private:
    std::shared_ptr<ombrix::test::CRecord<SeenResponse>> m_spState =
        std::make_shared<ombrix::test::CRecord<SeenResponse>>();
};

}  // namespace webtest

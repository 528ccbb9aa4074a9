#pragma once
// Helpers of the web-service tests: a callback that records responses and
// lets the test wait for them, and text conversions for literals.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <cpprest/version.h>

#include "IOmbrixHTTPClient.h"
#include "OmbrixText.h"
#include "OmbrixTestLatch.h"

namespace webtest {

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
    std::shared_ptr<IOmbrixHTTPResponse> spResponse;
};

// Hands out callbacks that record every response. The records live in a
// shared state, so a callback that comes late never touches a dead recorder.
class CResponseRecorder {
public:
    IOmbrixHTTPClient::Callback Callback() const
    {
        return [state = m_spState](std::shared_ptr<IOmbrixHTTPResponse> spResponse) {
            SeenResponse seen;
            if (spResponse) {
                seen.nResult = spResponse->GetResult();
                seen.nStatus = spResponse->GetStatusCode();
                seen.strRequestId = spResponse->GetRequestId();
            }
            seen.spResponse = std::move(spResponse);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->seen.push_back(std::move(seen));
            state->cv.notify_all();
        };
    }

    bool WaitFor(std::size_t n, std::chrono::milliseconds deadline = ombrix::test::kTestDeadline) const
    {
        std::unique_lock<std::mutex> lock(m_spState->mutex);
        return m_spState->cv.wait_for(lock, deadline, [&] { return m_spState->seen.size() >= n; });
    }

    std::vector<SeenResponse> Seen() const
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        return m_spState->seen;
    }

    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        return m_spState->seen.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<SeenResponse> seen;
    };
    std::shared_ptr<State> m_spState = std::make_shared<State>();
};

}  // namespace webtest

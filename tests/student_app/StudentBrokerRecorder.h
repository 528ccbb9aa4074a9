#pragma once
// The system broker as the pupil program's requests reach it over the pipe:
// each one recorded, every one answered with the result the test sets.
#include <cstdint>
#include <mutex>
#include <vector>

#include "pipes/IPipeMessageCallback.h"

namespace ombrix::student_app::test {

class CBrokerRecorder : public ombrix::pipes::IPipeMessageCallback {
public:
    struct Request {
        std::uint32_t id;
        std::uint32_t size;
        std::vector<std::uint8_t> payload;
    };
    std::uint32_t OnMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                            std::uint32_t received) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({id, size, std::vector<std::uint8_t>(data, data + (data != nullptr ? received : 0))});
        return m_nAnswer;
    }
    std::vector<Request> Requests()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::uint32_t m_nAnswer = 0;

private:
    std::mutex m_mutex;
    std::vector<Request> m_requests;
};

}  // namespace ombrix::student_app::test

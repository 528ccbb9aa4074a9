#pragma once
// The timestamp part: when the entity was last refreshed. Ages are measured on
// the steady clock, so setting the wall clock neither ages nor rejuvenates an
// entity; the value is never stored or shown.
#include <chrono>
#include <cstdint>
#include <mutex>

#include "session/repository/IOmbrixEntity.h"

namespace ombrix::repository {

class COmbrixEntityTimestampImpl : public IOmbrixEntityTimestamp {
public:
    COmbrixEntityTimestampImpl();
    ~COmbrixEntityTimestampImpl() override;

    COmbrixEntityTimestampImpl(const COmbrixEntityTimestampImpl&) = delete;
    COmbrixEntityTimestampImpl& operator=(const COmbrixEntityTimestampImpl&) = delete;

    void Touch() override;
    std::int64_t GetElapsedMilliseconds() override;

private:
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_lastRefresh;
};

}  // namespace ombrix::repository

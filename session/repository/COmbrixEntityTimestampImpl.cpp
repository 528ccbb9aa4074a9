#include "session/repository/COmbrixEntityTimestampImpl.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::repository {

COmbrixEntityTimestampImpl::COmbrixEntityTimestampImpl() : m_lastRefresh(std::chrono::steady_clock::now()) {}

COmbrixEntityTimestampImpl::~COmbrixEntityTimestampImpl() = default;

void COmbrixEntityTimestampImpl::Touch()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastRefresh = std::chrono::steady_clock::now();
    }
    OMBRIX_CATCH_ALL()
}

std::int64_t COmbrixEntityTimestampImpl::GetElapsedMilliseconds()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto elapsed = std::chrono::steady_clock::now() - m_lastRefresh;
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    }
    OMBRIX_CATCH_ALL(return 0;)
}

}  // namespace ombrix::repository

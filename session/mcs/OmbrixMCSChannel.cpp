#include "session/mcs/OmbrixMCSChannel.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::mcs {

COmbrixMCSChannel::COmbrixMCSChannel(std::uint16_t channelId, std::int32_t kind)
    : m_nChannelId(channelId), m_nKind(kind)
{
}

bool COmbrixMCSChannel::SetManagerId(std::uint16_t managerId)
{
    try {
        if (!IsPrivate()) {
            OMBRIX_LOG(3, "COmbrixMCSChannel::SetManagerId failed. Not a private channel");
            return false;
        }
        m_nManagerId = managerId;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannel::AddUsers(const std::vector<std::uint16_t>& users)
{
    try {
        m_setUsers.insert(users.begin(), users.end());
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannel::RemoveUsers(const std::vector<std::uint16_t>& users)
{
    try {
        for (auto user : users) {
            m_setUsers.erase(user);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannel::IsMember(std::uint16_t userId) const
{
    try {
        return m_setUsers.count(userId) != 0;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::mcs

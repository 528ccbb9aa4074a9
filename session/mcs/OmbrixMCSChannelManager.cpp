#include "session/mcs/OmbrixMCSChannelManager.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::mcs {

COmbrixMCSChannelManager::~COmbrixMCSChannelManager() = default;

bool COmbrixMCSChannelManager::ChannelAdmit(std::uint16_t channelId, std::uint16_t managerId,
                                            const std::vector<std::uint16_t>& users)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSChannel> channel;
        if (!FindChannel(channelId, channel)) {
            CreateChannel(channelId, managerId);
            if (!FindChannel(channelId, channel)) {
                OMBRIX_LOG(3, "COmbrixMCSChannelManager::ChannelAdmit failed. Cannot find or create channel with id "
                                  << channelId);
                return false;
            }
        }
        const bool managerSet = channel->SetManagerId(managerId);
        const bool usersAdded = channel->AddUsers(users);
        const bool result = managerSet && usersAdded;
        if (!result) {
            OMBRIX_LOG(3, "COmbrixMCSChannelManager::ChannelAdmit failed to admit users for channel with id "
                              << channelId);
        }
        return result;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::AdmitUser(std::uint16_t channelId, std::uint16_t managerId, std::uint16_t userId)
{
    try {
        return ChannelAdmit(channelId, managerId, std::vector<std::uint16_t>{userId});
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::ChannelExpel(std::uint16_t channelId, const std::vector<std::uint16_t>& users)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSChannel> channel;
        if (!FindChannel(channelId, channel)) {
            OMBRIX_LOG(3, "COmbrixMCSChannelManager::ChannelExpel failed. Channel " << channelId << " not found");
            return false;
        }
        channel->RemoveUsers(users);
        if (!channel->HasUsers()) {
            return RemoveChannel(channelId);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::CanSend(std::uint16_t channelId, std::uint16_t userId)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSChannel> channel;
        if (!FindChannel(channelId, channel)) {
            return false;
        }
        if (!channel->IsPrivate()) {
            return true;
        }
        return channel->IsMember(userId);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::IsPrivateChannel(std::uint16_t channelId)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSChannel> channel;
        return FindChannel(channelId, channel) && channel->IsPrivate();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::DeleteChannel(std::uint16_t channelId)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        return RemoveChannel(channelId);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::FindChannel(std::uint16_t channelId, std::shared_ptr<COmbrixMCSChannel>& channel)
{
    try {
        auto it = m_mapChannels.find(channelId);
        if (it == m_mapChannels.end()) {
            return false;
        }
        channel = it->second;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::CreateChannel(std::uint16_t channelId, std::uint16_t managerId)
{
    try {
        // Every channel opened here is private, whatever the caller.
        auto channel = std::make_shared<COmbrixMCSChannel>(channelId, COmbrixMCSChannel::kPrivateChannel);
        if (managerId != COmbrixMCSChannel::kNoManager) {
            channel->SetManagerId(managerId);
        }
        return AddChannel(channel);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::AddChannel(const std::shared_ptr<COmbrixMCSChannel>& channel)
{
    try {
        const std::uint16_t id = channel->GetChannelId();
        if (m_mapChannels.count(id) != 0) {
            OMBRIX_LOG(3, "COmbrixMCSChannelManager::AddChannel failed. Channel with id" << id << "already exists.");
            return false;
        }
        m_mapChannels.emplace(id, channel);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSChannelManager::RemoveChannel(std::uint16_t channelId)
{
    try {
        return m_mapChannels.erase(channelId) != 0;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::mcs

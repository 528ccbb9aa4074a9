#pragma once
// The channels opened in one MCS domain. The locked operations take the
// manager's mutex for their whole body; the others run only under it. The
// mutex is never held together with the connection manager's.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "session/mcs/OmbrixMCSChannel.h"

namespace ombrix::mcs {

class COmbrixMCSChannelManager {
public:
    COmbrixMCSChannelManager() = default;
    virtual ~COmbrixMCSChannelManager();
    COmbrixMCSChannelManager(const COmbrixMCSChannelManager&) = delete;
    COmbrixMCSChannelManager& operator=(const COmbrixMCSChannelManager&) = delete;

    // Locked.
    bool ChannelAdmit(std::uint16_t channelId, std::uint16_t managerId, const std::vector<std::uint16_t>& users);
    bool AdmitUser(std::uint16_t channelId, std::uint16_t managerId, std::uint16_t userId);
    bool ChannelExpel(std::uint16_t channelId, const std::vector<std::uint16_t>& users);
    bool CanSend(std::uint16_t channelId, std::uint16_t userId);
    bool IsPrivateChannel(std::uint16_t channelId);
    bool DeleteChannel(std::uint16_t channelId);

private:
    // Run under the caller's lock.
    bool FindChannel(std::uint16_t channelId, std::shared_ptr<COmbrixMCSChannel>& channel);
    bool CreateChannel(std::uint16_t channelId, std::uint16_t managerId);
    bool AddChannel(const std::shared_ptr<COmbrixMCSChannel>& channel);
    bool RemoveChannel(std::uint16_t channelId);

    std::mutex m_mutex;
    std::map<std::uint16_t, std::shared_ptr<COmbrixMCSChannel>> m_mapChannels;
};

}  // namespace ombrix::mcs

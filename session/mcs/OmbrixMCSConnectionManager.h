#pragma once
// The connection table of one MCS domain: connections by node id, found by
// node or user id. Every public operation holds the one non-recursive mutex for
// its whole run; FindConnection, FindEntry and AllocateUserId run under the
// caller's lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace ombrix::messages { class COmbrixMessageBase; }

namespace ombrix::mcs {

class COmbrixMCSConnection;

// A non-zero node id selects by node; a zero node id selects by user id;
// {0, 0xFFFF} selects nothing.
struct MCSConnectionKey {
    static constexpr std::uint16_t kNoUserId = 0xFFFF;

    std::int64_t m_nNodeId = 0;
    std::uint16_t m_nUserId = kNoUserId;
};

class COmbrixMCSConnectionManager {
public:
    // User ids that a top provider hands out.
    static constexpr std::uint16_t kFirstUserId = 1002;
    static constexpr std::uint16_t kLastUserId = 0x7FFF;

    COmbrixMCSConnectionManager() = default;
    ~COmbrixMCSConnectionManager();
    COmbrixMCSConnectionManager(const COmbrixMCSConnectionManager&) = delete;
    COmbrixMCSConnectionManager& operator=(const COmbrixMCSConnectionManager&) = delete;

    bool InitializeConnection(std::int64_t nodeId, const std::shared_ptr<COmbrixMCSConnection>& connection,
                              bool topProvider);
    bool CloseAllConnections();
    bool Close(const MCSConnectionKey& key);
    bool GetIPAddress(const MCSConnectionKey& key, std::uint32_t& address);
    bool Send(const MCSConnectionKey& key, const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& message);
    bool GetUserId(std::int64_t nodeId, std::uint16_t& userId);
    bool SetJoinedChannel(std::int64_t nodeId, std::uint16_t channelId);

private:
    using ConnectionMap = std::map<std::int64_t, std::shared_ptr<COmbrixMCSConnection>>;

    bool FindConnection(const MCSConnectionKey& key, std::shared_ptr<COmbrixMCSConnection>& connection);
    // The entry the key names, or end(); an unusable key is logged as the
    // caller's.
    ConnectionMap::iterator FindEntry(const MCSConnectionKey& key, const char* caller);
    std::uint16_t AllocateUserId();

    std::mutex m_mutex;
    ConnectionMap m_mapConnections;
};

}  // namespace ombrix::mcs

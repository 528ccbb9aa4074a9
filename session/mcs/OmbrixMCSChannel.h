#pragma once
// One channel of an MCS domain: its id, kind, manager and admitted users.
// Channel objects have no lock; only their manager touches them, under its own.
#include <cstdint>
#include <set>
#include <vector>

namespace ombrix::mcs {

class COmbrixMCSChannel {
public:
    static constexpr std::int32_t kPrivateChannel = 2;
    static constexpr std::uint16_t kNoManager = 0xFFFF;

    COmbrixMCSChannel(std::uint16_t channelId, std::int32_t kind);

    // Only a private channel has a manager.
    bool SetManagerId(std::uint16_t managerId);
    bool AddUsers(const std::vector<std::uint16_t>& users);
    bool RemoveUsers(const std::vector<std::uint16_t>& users);
    bool IsMember(std::uint16_t userId) const;

    std::uint16_t GetChannelId() const { return m_nChannelId; }
    std::int32_t GetKind() const { return m_nKind; }
    bool IsPrivate() const { return m_nKind == kPrivateChannel; }
    std::uint16_t GetManagerId() const { return m_nManagerId; }
    bool HasUsers() const { return !m_setUsers.empty(); }
    const std::set<std::uint16_t>& GetUsers() const { return m_setUsers; }

private:
    const std::uint16_t m_nChannelId;
    const std::int32_t m_nKind;
    std::uint16_t m_nManagerId = kNoManager;
    std::set<std::uint16_t> m_setUsers;
};

}  // namespace ombrix::mcs

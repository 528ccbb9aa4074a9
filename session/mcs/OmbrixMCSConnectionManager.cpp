#include "session/mcs/OmbrixMCSConnectionManager.h"

#include <algorithm>
#include <set>

#include "platform/logging/OmbrixLog.h"
#include "session/mcs/OmbrixMCSConnection.h"

namespace ombrix::mcs {

using ombrix::messages::COmbrixMessageBase;

COmbrixMCSConnectionManager::~COmbrixMCSConnectionManager()
{
    CloseAllConnections();
}

bool COmbrixMCSConnectionManager::InitializeConnection(std::int64_t nodeId,
                                                       const std::shared_ptr<COmbrixMCSConnection>& connection,
                                                       bool topProvider)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::uint16_t userId = 0;
        auto it = m_mapConnections.find(nodeId);
        if (it == m_mapConnections.end()) {
            if (topProvider) {
                userId = AllocateUserId();
            }
        } else {
            OMBRIX_LOG(2, "COmbrixMCSConnectionManager::InitializeConnection - close old connection and remove the "
                          "link from the map");
            // A node that reconnects keeps the user id it was given.
            if (topProvider && it->second) {
                userId = it->second->GetUserId();
            }
            if (it->second) {
                it->second->Close();
            }
            m_mapConnections.erase(it);
        }
        connection->SetUserId(userId);
        connection->SetNodeId(nodeId);
        return m_mapConnections.emplace(nodeId, connection).second;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnectionManager::CloseAllConnections()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_mapConnections) {
            if (entry.second) {
                entry.second->Close();
            }
        }
        m_mapConnections.clear();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnectionManager::Close(const MCSConnectionKey& key)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = FindEntry(key, "Close");
        if (it == m_mapConnections.end()) {
            return false;
        }
        if (it->second) {
            it->second->Close();
        }
        m_mapConnections.erase(it);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnectionManager::GetIPAddress(const MCSConnectionKey& key, std::uint32_t& address)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSConnection> connection;
        if (!FindConnection(key, connection)) {
            OMBRIX_LOG(3, "COmbrixMCSConnectionManager::GetIPAddress - invalid connection.");
            return false;
        }
        address = connection->GetIPAddress(false);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnectionManager::Send(const MCSConnectionKey& key, const std::shared_ptr<COmbrixMessageBase>& message)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSConnection> connection;
        if (!FindConnection(key, connection)) {
            OMBRIX_LOG(3, "COmbrixMCSConnectionManager::Send - invalid connection.");
            return false;
        }
        return connection->Send(message);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnectionManager::GetUserId(std::int64_t nodeId, std::uint16_t& userId)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSConnection> connection;
        if (!FindConnection(MCSConnectionKey{nodeId, MCSConnectionKey::kNoUserId}, connection)) {
            return false;
        }
        userId = connection->GetUserId();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnectionManager::SetJoinedChannel(std::int64_t nodeId, std::uint16_t channelId)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<COmbrixMCSConnection> connection;
        if (!FindConnection(MCSConnectionKey{nodeId, MCSConnectionKey::kNoUserId}, connection)) {
            return false;
        }
        connection->SetChannelId(channelId);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSConnectionManager::FindConnection(const MCSConnectionKey& key,
                                                 std::shared_ptr<COmbrixMCSConnection>& connection)
{
    try {
        const auto it = FindEntry(key, "FindConnection");
        if (it == m_mapConnections.end()) {
            return false;
        }
        connection = it->second;
        return connection != nullptr;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// A non-zero node id selects by node; a zero one by user id.
COmbrixMCSConnectionManager::ConnectionMap::iterator COmbrixMCSConnectionManager::FindEntry(const MCSConnectionKey& key,
                                                                                           const char* caller)
{
    if (key.m_nNodeId != 0) {
        return m_mapConnections.find(key.m_nNodeId);
    }
    if (key.m_nUserId == MCSConnectionKey::kNoUserId) {
        OMBRIX_LOG(3, "COmbrixMCSConnectionManager::" << caller << " - invalid connection id.");
        return m_mapConnections.end();
    }
    return std::find_if(m_mapConnections.begin(), m_mapConnections.end(), [&](const ConnectionMap::value_type& entry) {
        return entry.second && entry.second->GetUserId() == key.m_nUserId;
    });
}

std::uint16_t COmbrixMCSConnectionManager::AllocateUserId()
{
    try {
        std::set<std::uint16_t> used;
        for (const auto& entry : m_mapConnections) {
            if (entry.second) {
                used.insert(entry.second->GetUserId());
            }
        }
        for (std::uint32_t id = kFirstUserId; id <= kLastUserId; ++id) {
            if (used.count(static_cast<std::uint16_t>(id)) == 0) {
                return static_cast<std::uint16_t>(id);
            }
        }
        return 0;
    }
    OMBRIX_CATCH_ALL(return 0;)
}

}  // namespace ombrix::mcs

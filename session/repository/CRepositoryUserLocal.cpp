#include "session/repository/CRepositoryUserLocal.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

#include "platform/logging/OmbrixLog.h"
#include "session/repository/OmbrixRepositoryFiles.h"

namespace ombrix::repository {

using ombrix::messages::IOmbrixStorage;

namespace {

// The address is held with its first octet in the lowest-addressed byte,
// which is how the text is laid out in memory whatever the host's order.
std::string FormatIPv4(std::uint32_t address)
{
    unsigned char octets[4];
    std::memcpy(octets, &address, sizeof(octets));
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, octets, text, sizeof(text)) == nullptr) {
        return std::string();
    }
    return text;
}

bool ParseIPv4(const std::string& text, std::uint32_t& address)
{
    unsigned char octets[4];
    if (::inet_pton(AF_INET, text.c_str(), octets) != 1) {
        return false;
    }
    std::memcpy(&address, octets, sizeof(octets));
    return true;
}

}  // namespace

CRepositoryUserLocal::CRepositoryUserLocal() = default;

CRepositoryUserLocal::~CRepositoryUserLocal() = default;

bool CRepositoryUserLocal::Serialize(std::shared_ptr<IOmbrixStorage> storage)
{
    try {
        std::lock_guard<std::mutex> lock(m_serializationMutex);
        const std::string id = GetId();
        if (!storage || !ombrix::repository::IsStorableId(id)) {
            OMBRIX_LOG(3, "CRepositoryUserLocal::Serialize - invalid user id or storage.");
            return false;
        }
        const std::string node = m_strStoragePath + ".user_" + id + ".";
        bool ok = storage->SetString(node + "id", id);
        ok = storage->SetWString(node + "machine_name", GetMachineName()) && ok;
        ok = storage->SetString(node + "ip_address", FormatIPv4(GetIPAddress())) && ok;
        ok = storage->SetUInt64(node + "mac_address", GetMACAddress()) && ok;
        ok = storage->SetString(node + "machine_id", GetMachineId()) && ok;
        const ombrix::wstring nickname = GetNickname();
        if (!nickname.empty()) {
            ok = storage->SetWString(node + "nickname", nickname) && ok;
        }
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryUserLocal::Deserialize(std::shared_ptr<IOmbrixStorage> storage)
{
    try {
        std::lock_guard<std::mutex> lock(m_serializationMutex);
        if (!storage) {
            return false;
        }
        std::string id;
        bool ok = storage->GetString("id", id);
        if (ok && !ombrix::repository::IsStorableId(id)) {
            OMBRIX_LOG(3, "CRepositoryUserLocal::Deserialize - refused user id.");
            ok = false;
        } else if (ok) {
            SetId(id);
        }

        ombrix::wstring machineName;
        ok = storage->GetWString("machine_name", machineName) && ok;
        if (ok) {
            SetMachineName(machineName);
        }
        std::string addressText;
        std::uint32_t address = 0;
        ok = storage->GetString("ip_address", addressText) && ParseIPv4(addressText, address) && ok;
        if (ok) {
            SetIPAddress(address);
        }
        std::uint64_t macAddress = 0;
        ok = storage->GetUInt64("mac_address", macAddress) && ok;
        if (ok) {
            SetMACAddress(macAddress);
        }
        std::string machineId;
        ok = storage->GetString("machine_id", machineId) && ok;
        if (ok) {
            SetMachineId(machineId);
        }
        if (storage->HasKey("nickname")) {
            ombrix::wstring nickname;
            ok = storage->GetWString("nickname", nickname) && ok;
            if (ok) {
                SetNickname(nickname);
            }
        }
        return ok;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CRepositoryUserLocal::ToString(std::string&) {}

void CRepositoryUserLocal::SetStoragePath(const std::string& path)
{
    try {
        std::lock_guard<std::mutex> lock(m_serializationMutex);
        m_strStoragePath = path;
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::repository

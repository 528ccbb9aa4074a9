#include "session/repository/COmbrixEntityClassroomImpl.h"

#include <random>
#include <sstream>

#include "common/OmbrixGuid.h"
#include "session/repository/OmbrixLockedValue.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/system/OmbrixRandom.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::common::COmbrixGuid;

namespace ombrix::repository {

namespace {

// A user leaving the session: not selected, not connected, no session id.
void ResetUser(const std::shared_ptr<IOmbrixEntityUser>& user)
{
    user->SetSelected(false);
    user->SetConnected(false);
    if (auto info = std::dynamic_pointer_cast<IOmbrixEntityInfo>(user)) {
        info->SetMCSId(0);
    }
}

bool PassesFilter(IOmbrixEntityUser& user, std::int32_t filter)
{
    switch (filter) {
    case eUserFilterConnected:
        return user.IsConnected();
    case eUserFilterNotConnected:
        return !user.IsConnected();
    case eUserFilterSelected:
        return user.IsSelected();
    case eUserFilterNotSelected:
        return !user.IsSelected();
    case eUserFilterSelectedAndConnected:
        return user.IsSelected() && user.IsConnected();
    case eUserFilterRegistered:
        return user.IsRegistered();
    case eUserFilterNotRegistered:
        return !user.IsRegistered();
    default:
        return true;
    }
}

}  // namespace

COmbrixEntityClassroomImpl::COmbrixEntityClassroomImpl() : m_strId(COmbrixGuid::CreateGuid().ToString()) {}

COmbrixEntityClassroomImpl::~COmbrixEntityClassroomImpl() = default;

std::string COmbrixEntityClassroomImpl::GetId()
{
    return ombrix::repository::LockedRead(m_mutex, m_strId);
}
void COmbrixEntityClassroomImpl::SetId(const std::string& id)
{
    ombrix::repository::LockedWrite(m_mutex, m_strId, id);
}

bool COmbrixEntityClassroomImpl::IsSelected()
{
    return false;
}

void COmbrixEntityClassroomImpl::SetSelected(bool)
{
    OMBRIX_LOG(2, "COmbrixEntityClassroomImpl::SetSelected - selection is not allowed.");
}

ombrix::wstring COmbrixEntityClassroomImpl::GetName()
{
    return ombrix::repository::LockedRead(m_mutex, m_strName);
}
void COmbrixEntityClassroomImpl::SetName(const ombrix::wstring& name)
{
    ombrix::repository::LockedWrite(m_mutex, m_strName, name);
}

ombrix::wstring COmbrixEntityClassroomImpl::GetDomain()
{
    return ombrix::repository::LockedRead(m_mutex, m_strDomain);
}
void COmbrixEntityClassroomImpl::SetDomain(const ombrix::wstring& domain)
{
    ombrix::repository::LockedWrite(m_mutex, m_strDomain, domain);
}

ombrix::wstring COmbrixEntityClassroomImpl::GetDescription()
{
    return ombrix::repository::LockedRead(m_mutex, m_strDescription);
}
void COmbrixEntityClassroomImpl::SetDescription(const ombrix::wstring& description)
{
    ombrix::repository::LockedWrite(m_mutex, m_strDescription, description);
}

ombrix::wstring COmbrixEntityClassroomImpl::GetPassword()
{
    return ombrix::repository::LockedRead(m_mutex, m_strPassword);
}
void COmbrixEntityClassroomImpl::SetPassword(const ombrix::wstring& password)
{
    ombrix::repository::LockedWrite(m_mutex, m_strPassword, password);
}

bool COmbrixEntityClassroomImpl::IsGlobal()
{
    return ombrix::repository::LockedRead(m_mutex, m_bGlobal);
}
void COmbrixEntityClassroomImpl::SetGlobal(bool global)
{
    ombrix::repository::LockedWrite(m_mutex, m_bGlobal, global);
}

bool COmbrixEntityClassroomImpl::IsOpenEnrollment()
{
    return ombrix::repository::LockedRead(m_mutex, m_bOpenEnrollment);
}
void COmbrixEntityClassroomImpl::SetOpenEnrollment(bool openEnrollment)
{
    ombrix::repository::LockedWrite(m_mutex, m_bOpenEnrollment, openEnrollment);
}

std::string COmbrixEntityClassroomImpl::GetOwnerId()
{
    return ombrix::repository::LockedRead(m_mutex, m_strOwnerId);
}
void COmbrixEntityClassroomImpl::SetOwnerId(const std::string& ownerId)
{
    ombrix::repository::LockedWrite(m_mutex, m_strOwnerId, ownerId);
}

std::string COmbrixEntityClassroomImpl::GetClassroomCode()
{
    return ombrix::repository::LockedRead(m_mutex, m_strClassroomCode);
}
void COmbrixEntityClassroomImpl::SetClassroomCode(const std::string& code)
{
    ombrix::repository::LockedWrite(m_mutex, m_strClassroomCode, code);
}

bool COmbrixEntityClassroomImpl::IsConnected()
{
    return ombrix::repository::LockedRead(m_mutex, m_bConnected);
}
void COmbrixEntityClassroomImpl::SetConnected(bool connected)
{
    ombrix::repository::LockedWrite(m_mutex, m_bConnected, connected);
}

bool COmbrixEntityClassroomImpl::AddUser(const std::shared_ptr<IOmbrixEntityUser>& user)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!user) {
            OMBRIX_LOG(2, "COmbrixEntityClassroomImpl::AddUser - invalid parameter.");
            return false;
        }
        if (!m_mapUsers.emplace(user->GetId(), user).second) {
            OMBRIX_LOG(2, "COmbrixEntityClassroomImpl::AddUser - user allready added.");
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixEntityClassroomImpl::RemoveUser(const std::string& id)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id.empty()) {
            OMBRIX_LOG(3, "COmbrixEntityClassroomImpl::RemoveUser - invalid GUID parameter.");
            return false;
        }
        const auto found = m_mapUsers.find(id);
        if (found == m_mapUsers.end()) {
            OMBRIX_LOG(2, "COmbrixEntityClassroomImpl::RemoveUser - user not found.");
            return false;
        }
        const auto& user = found->second;
        ResetUser(user);
        if (user->IsMarkedForRemoval() || !user->IsRegistered()) {
            m_mapUsers.erase(found);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixEntityClassroomImpl::RemoveUser(const std::shared_ptr<IOmbrixEntityUser>& user)
{
    try {
        if (!user) {
            OMBRIX_LOG(3, "COmbrixEntityClassroomImpl::RemoveUser - invalid parameter.");
            return false;
        }
        return RemoveUser(user->GetId());
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixEntityClassroomImpl::RemoveAllUsers()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_mapUsers) {
            ResetUser(entry.second);
        }
        m_mapUsers.clear();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixEntityClassroomImpl::RemoveUnregisteredUsers()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_mapUsers.begin(); it != m_mapUsers.end();) {
            if (it->second->IsRegistered()) {
                ++it;
                continue;
            }
            ResetUser(it->second);
            it = m_mapUsers.erase(it);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixEntityClassroomImpl::GetUser(const std::string& id, std::shared_ptr<IOmbrixEntityUser>& user)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id.empty()) {
            OMBRIX_LOG(3, "COmbrixEntityClassroomImpl::GetUser - invalid GUID parameter.");
            return false;
        }
        const auto found = m_mapUsers.find(id);
        if (found == m_mapUsers.end()) {
            OMBRIX_LOG(2, "COmbrixEntityClassroomImpl::GetUser - user not found.");
            return false;
        }
        user = found->second;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixEntityClassroomImpl::GetUsers(std::int32_t filter, OmbrixUserList& users)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_mapUsers) {
            if (PassesFilter(*entry.second, filter)) {
                users.push_back(entry.second);
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixEntityClassroomImpl::AppendDescription(std::string& text)
{
    try {
        std::ostringstream out;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto line = [&out](const char* label) -> std::ostream& { return out << "\n| \t" << label << ": "; };
            line("m_strId") << m_strId;
            line("m_strName") << ombrix::platform::base::NarrowString(m_strName);
            line("m_strDomain") << ombrix::platform::base::NarrowString(m_strDomain);
            line("m_strDescription") << ombrix::platform::base::NarrowString(m_strDescription);
            line("Password") << (m_strPassword.empty() ? "NO" : "YES");
            line("m_bGlobal") << (m_bGlobal ? "1" : "0");
            line("m_bOpenEnrollment") << (m_bOpenEnrollment ? "1" : "0");
            line("m_bConnected") << (m_bConnected ? "1" : "0");
        }
        text += out.str();
    }
    OMBRIX_CATCH_ALL()
}

std::string GenerateClassroomCode()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    constexpr std::uint32_t kAlphabetSize = sizeof(kAlphabet) - 1;
    // The largest multiple of 36 that fits in 32 bits: outputs at or above it
    // would favour the first letters.
    constexpr std::uint32_t kUnbiasedEnd = 4294967292u;

    std::uint32_t seed = 0;
    if (!ombrix::platform::system::FillRandom(&seed, sizeof(seed))) {
        seed = std::random_device{}();
    }
    std::mt19937 engine(seed);
    std::string code;
    for (int i = 0; i < 8; ++i) {
        std::uint32_t value = engine();
        while (value >= kUnbiasedEnd) {
            value = engine();
        }
        code += kAlphabet[value % kAlphabetSize];
    }
    return code;
}

}  // namespace ombrix::repository

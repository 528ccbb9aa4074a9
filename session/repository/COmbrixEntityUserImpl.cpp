#include "session/repository/COmbrixEntityUserImpl.h"

#include "common/OmbrixGuid.h"
#include "session/repository/OmbrixLockedValue.h"

using ombrix::common::COmbrixGuid;

namespace ombrix::repository {

using ombrix::repository::LockedRead;
using ombrix::repository::LockedWrite;

COmbrixEntityUserImpl::COmbrixEntityUserImpl() : m_strId(COmbrixGuid::CreateGuid().ToString()) {}

COmbrixEntityUserImpl::~COmbrixEntityUserImpl() = default;

std::string COmbrixEntityUserImpl::GetId()
{
    return LockedRead(m_mutex, m_strId);
}
void COmbrixEntityUserImpl::SetId(const std::string& id)
{
    LockedWrite(m_mutex, m_strId, id);
}
bool COmbrixEntityUserImpl::IsSelected()
{
    return LockedRead(m_mutex, m_bSelected);
}
void COmbrixEntityUserImpl::SetSelected(bool selected)
{
    LockedWrite(m_mutex, m_bSelected, selected);
}

bool COmbrixEntityUserImpl::IsRegistered()
{
    return LockedRead(m_mutex, m_bRegistered);
}
void COmbrixEntityUserImpl::SetRegistered(bool registered)
{
    LockedWrite(m_mutex, m_bRegistered, registered);
}
bool COmbrixEntityUserImpl::IsConnected()
{
    return LockedRead(m_mutex, m_bConnected);
}
void COmbrixEntityUserImpl::SetConnected(bool connected)
{
    LockedWrite(m_mutex, m_bConnected, connected);
}
bool COmbrixEntityUserImpl::IsMarkedForRemoval()
{
    return LockedRead(m_mutex, m_bMarkedForRemoval);
}
void COmbrixEntityUserImpl::SetMarkedForRemoval(bool marked)
{
    LockedWrite(m_mutex, m_bMarkedForRemoval, marked);
}

ombrix::wstring COmbrixEntityUserImpl::GetFirstName()
{
    return LockedRead(m_mutex, m_strFirstName);
}
void COmbrixEntityUserImpl::SetFirstName(const ombrix::wstring& text)
{
    LockedWrite(m_mutex, m_strFirstName, text);
}
ombrix::wstring COmbrixEntityUserImpl::GetLastName()
{
    return LockedRead(m_mutex, m_strLastName);
}
void COmbrixEntityUserImpl::SetLastName(const ombrix::wstring& text)
{
    LockedWrite(m_mutex, m_strLastName, text);
}
ombrix::wstring COmbrixEntityUserImpl::GetEmail()
{
    return LockedRead(m_mutex, m_strEmail);
}
void COmbrixEntityUserImpl::SetEmail(const ombrix::wstring& text)
{
    LockedWrite(m_mutex, m_strEmail, text);
}
ombrix::wstring COmbrixEntityUserImpl::GetNickname()
{
    return LockedRead(m_mutex, m_strNickname);
}
void COmbrixEntityUserImpl::SetNickname(const ombrix::wstring& text)
{
    LockedWrite(m_mutex, m_strNickname, text);
}
ombrix::wstring COmbrixEntityUserImpl::GetLoginName()
{
    return LockedRead(m_mutex, m_strLoginName);
}
void COmbrixEntityUserImpl::SetLoginName(const ombrix::wstring& text)
{
    LockedWrite(m_mutex, m_strLoginName, text);
}
ombrix::wstring COmbrixEntityUserImpl::GetNote()
{
    return LockedRead(m_mutex, m_strNote);
}
void COmbrixEntityUserImpl::SetNote(const ombrix::wstring& text)
{
    LockedWrite(m_mutex, m_strNote, text);
}

}  // namespace ombrix::repository

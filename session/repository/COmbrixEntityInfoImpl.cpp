#include "session/repository/COmbrixEntityInfoImpl.h"

#include "session/repository/OmbrixLockedValue.h"

namespace ombrix::repository {

using ombrix::repository::LockedRead;
using ombrix::repository::LockedWrite;

COmbrixEntityInfoImpl::COmbrixEntityInfoImpl() = default;

COmbrixEntityInfoImpl::~COmbrixEntityInfoImpl() = default;

std::uint16_t COmbrixEntityInfoImpl::GetMCSId()
{
    return LockedRead(m_mutex, m_nMCSId);
}
void COmbrixEntityInfoImpl::SetMCSId(std::uint16_t id)
{
    LockedWrite(m_mutex, m_nMCSId, id);
}
ombrix::wstring COmbrixEntityInfoImpl::GetMachineName()
{
    return LockedRead(m_mutex, m_strMachineName);
}
void COmbrixEntityInfoImpl::SetMachineName(const ombrix::wstring& name)
{
    LockedWrite(m_mutex, m_strMachineName, name);
}
std::string COmbrixEntityInfoImpl::GetMachineId()
{
    return LockedRead(m_mutex, m_strMachineId);
}
void COmbrixEntityInfoImpl::SetMachineId(const std::string& id)
{
    LockedWrite(m_mutex, m_strMachineId, id);
}
ombrix::wstring COmbrixEntityInfoImpl::GetUserName()
{
    return LockedRead(m_mutex, m_strUserName);
}
void COmbrixEntityInfoImpl::SetUserName(const ombrix::wstring& name)
{
    LockedWrite(m_mutex, m_strUserName, name);
}
std::string COmbrixEntityInfoImpl::GetOSVersion()
{
    return LockedRead(m_mutex, m_strOSVersion);
}
void COmbrixEntityInfoImpl::SetOSVersion(const std::string& version)
{
    LockedWrite(m_mutex, m_strOSVersion, version);
}
std::string COmbrixEntityInfoImpl::GetAppVersion()
{
    return LockedRead(m_mutex, m_strAppVersion);
}
void COmbrixEntityInfoImpl::SetAppVersion(const std::string& version)
{
    LockedWrite(m_mutex, m_strAppVersion, version);
}
std::int32_t COmbrixEntityInfoImpl::GetAppBuild()
{
    return LockedRead(m_mutex, m_nAppBuild);
}
void COmbrixEntityInfoImpl::SetAppBuild(std::int32_t build)
{
    LockedWrite(m_mutex, m_nAppBuild, build);
}
std::int32_t COmbrixEntityInfoImpl::GetAppType()
{
    return LockedRead(m_mutex, m_nAppType);
}
void COmbrixEntityInfoImpl::SetAppType(std::int32_t type)
{
    LockedWrite(m_mutex, m_nAppType, type);
}
std::uint32_t COmbrixEntityInfoImpl::GetIPAddress()
{
    return LockedRead(m_mutex, m_nIPAddress);
}
void COmbrixEntityInfoImpl::SetIPAddress(std::uint32_t address)
{
    LockedWrite(m_mutex, m_nIPAddress, address);
}
std::uint64_t COmbrixEntityInfoImpl::GetMACAddress()
{
    return LockedRead(m_mutex, m_nMACAddress);
}
void COmbrixEntityInfoImpl::SetMACAddress(std::uint64_t address)
{
    LockedWrite(m_mutex, m_nMACAddress, address);
}

}  // namespace ombrix::repository

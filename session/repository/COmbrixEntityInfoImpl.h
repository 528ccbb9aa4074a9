#pragma once
// The machine-information part of a classroom or user.
#include <cstdint>
#include <mutex>
#include <string>

#include "session/repository/IOmbrixEntity.h"

namespace ombrix::repository {

class COmbrixEntityInfoImpl : public IOmbrixEntityInfo {
public:
    COmbrixEntityInfoImpl();
    ~COmbrixEntityInfoImpl() override;

    COmbrixEntityInfoImpl(const COmbrixEntityInfoImpl&) = delete;
    COmbrixEntityInfoImpl& operator=(const COmbrixEntityInfoImpl&) = delete;

    std::uint16_t GetMCSId() override;
    void SetMCSId(std::uint16_t id) override;
    ombrix::wstring GetMachineName() override;
    void SetMachineName(const ombrix::wstring& name) override;
    std::string GetMachineId() override;
    void SetMachineId(const std::string& id) override;
    ombrix::wstring GetUserName() override;
    void SetUserName(const ombrix::wstring& name) override;
    std::string GetOSVersion() override;
    void SetOSVersion(const std::string& version) override;
    std::string GetAppVersion() override;
    void SetAppVersion(const std::string& version) override;
    std::int32_t GetAppBuild() override;
    void SetAppBuild(std::int32_t build) override;
    std::int32_t GetAppType() override;
    void SetAppType(std::int32_t type) override;
    std::uint32_t GetIPAddress() override;
    void SetIPAddress(std::uint32_t address) override;
    std::uint64_t GetMACAddress() override;
    void SetMACAddress(std::uint64_t address) override;

private:
    std::mutex m_mutex;
    std::uint16_t m_nMCSId = 0;
    ombrix::wstring m_strMachineName;
    std::string m_strMachineId;
    ombrix::wstring m_strUserName;
    std::string m_strOSVersion;
    std::string m_strAppVersion;
    std::int32_t m_nAppBuild = 0;
    std::int32_t m_nAppType = 0;
    std::uint32_t m_nIPAddress = 0;
    std::uint64_t m_nMACAddress = 0;
};

}  // namespace ombrix::repository

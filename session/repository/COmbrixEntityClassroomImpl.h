#pragma once
// The classroom part of a concrete classroom: its texts and flags, and its
// users ordered by id. The concrete classroom supplies GetRepositoryKind.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "session/repository/IOmbrixEntity.h"

namespace ombrix::repository {

class COmbrixEntityClassroomImpl : public IOmbrixEntityClassroom {
public:
    COmbrixEntityClassroomImpl();
    ~COmbrixEntityClassroomImpl() override;

    COmbrixEntityClassroomImpl(const COmbrixEntityClassroomImpl&) = delete;
    COmbrixEntityClassroomImpl& operator=(const COmbrixEntityClassroomImpl&) = delete;

    std::string GetId() override;
    void SetId(const std::string& id) override;
    // A classroom is never selected.
    bool IsSelected() override;
    void SetSelected(bool selected) override;

    ombrix::wstring GetName() override;
    void SetName(const ombrix::wstring& name) override;
    ombrix::wstring GetDomain() override;
    void SetDomain(const ombrix::wstring& domain) override;
    ombrix::wstring GetDescription() override;
    void SetDescription(const ombrix::wstring& description) override;
    ombrix::wstring GetPassword() override;
    void SetPassword(const ombrix::wstring& password) override;
    bool IsGlobal() override;
    void SetGlobal(bool global) override;
    bool IsOpenEnrollment() override;
    void SetOpenEnrollment(bool openEnrollment) override;
    std::string GetOwnerId() override;
    void SetOwnerId(const std::string& ownerId) override;
    std::string GetClassroomCode() override;
    void SetClassroomCode(const std::string& code) override;
    bool IsConnected() override;
    void SetConnected(bool connected) override;

    bool AddUser(const std::shared_ptr<IOmbrixEntityUser>& user) override;
    // Resets the user; erases it unless it is registered and not marked for
    // removal.
    bool RemoveUser(const std::string& id) override;
    bool RemoveUser(const std::shared_ptr<IOmbrixEntityUser>& user) override;
    bool RemoveAllUsers() override;
    bool RemoveUnregisteredUsers() override;
    bool GetUser(const std::string& id, std::shared_ptr<IOmbrixEntityUser>& user) override;
    bool GetUsers(std::int32_t filter, OmbrixUserList& users) override;

    // Appends one "\n| \t<label>: <value>" line per property; the password shows
    // only as YES or NO.
    void AppendDescription(std::string& text);

private:
    std::mutex m_mutex;
    std::string m_strId;
    ombrix::wstring m_strName;
    ombrix::wstring m_strDomain;
    ombrix::wstring m_strDescription;
    ombrix::wstring m_strPassword;
    bool m_bGlobal = false;
    bool m_bOpenEnrollment = false;
    std::string m_strOwnerId;
    std::string m_strClassroomCode;
    bool m_bConnected = false;
    std::map<std::string, std::shared_ptr<IOmbrixEntityUser>> m_mapUsers;
};

// Eight characters from A-Z and 0-9, drawn without bias from a generator seeded
// by the kernel's random source; never checked against codes in use.
std::string GenerateClassroomCode();

}  // namespace ombrix::repository

#pragma once
// The faces of the classroom repository's entities. One entity object carries
// several of them; a holder reaches the others by a dynamic cast of the shared
// pointer, also from another shared object, so every face keeps its slot order
// and its type information is emitted once, in this library (the destructors
// are the key functions).
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/base/OmbrixText.h"

namespace ombrix::repository {

class IOmbrixEntityUser;

using OmbrixUserList = std::list<std::shared_ptr<IOmbrixEntityUser>>;

// Filters of IOmbrixEntityClassroom::GetUsers; any other value lists every user.
enum UserFilter : std::int32_t {
    eUserFilterAll = 0,
    eUserFilterConnected = 1,
    eUserFilterNotConnected = 2,
    eUserFilterSelected = 3,
    eUserFilterNotSelected = 4,
    eUserFilterSelectedAndConnected = 5,
    eUserFilterRegistered = 6,
    eUserFilterNotRegistered = 7,
};

// What classrooms and users share.
class IOmbrixEntity {
public:
    virtual ~IOmbrixEntity();

    virtual std::string GetId() = 0;
    virtual void SetId(const std::string& id) = 0;
    virtual bool IsSelected() = 0;
    virtual void SetSelected(bool selected) = 0;
};

class IOmbrixEntityClassroom : public IOmbrixEntity {
public:
    ~IOmbrixEntityClassroom() override;

    // The kind of the repository that made it (see IOmbrixClassroomManager.h).
    virtual std::int32_t GetRepositoryKind() = 0;
    virtual ombrix::wstring GetName() = 0;
    virtual void SetName(const ombrix::wstring& name) = 0;
    virtual ombrix::wstring GetDomain() = 0;
    virtual void SetDomain(const ombrix::wstring& domain) = 0;
    virtual ombrix::wstring GetDescription() = 0;
    virtual void SetDescription(const ombrix::wstring& description) = 0;
    virtual ombrix::wstring GetPassword() = 0;
    virtual void SetPassword(const ombrix::wstring& password) = 0;
    virtual bool IsGlobal() = 0;
    virtual void SetGlobal(bool global) = 0;
    virtual bool IsOpenEnrollment() = 0;
    virtual void SetOpenEnrollment(bool openEnrollment) = 0;
    virtual std::string GetOwnerId() = 0;
    virtual void SetOwnerId(const std::string& ownerId) = 0;
    virtual std::string GetClassroomCode() = 0;
    virtual void SetClassroomCode(const std::string& code) = 0;
    virtual bool IsConnected() = 0;
    virtual void SetConnected(bool connected) = 0;

    virtual bool AddUser(const std::shared_ptr<IOmbrixEntityUser>& user) = 0;
    virtual bool RemoveUser(const std::string& id) = 0;
    virtual bool RemoveUser(const std::shared_ptr<IOmbrixEntityUser>& user) = 0;
    virtual bool RemoveAllUsers() = 0;
    virtual bool RemoveUnregisteredUsers() = 0;
    virtual bool GetUser(const std::string& id, std::shared_ptr<IOmbrixEntityUser>& user) = 0;
    // Appends, in ascending id order, the users that pass the filter (UserFilter).
    virtual bool GetUsers(std::int32_t filter, OmbrixUserList& users) = 0;
};

class IOmbrixEntityUser : public IOmbrixEntity {
public:
    ~IOmbrixEntityUser() override;

    // The user belongs to the classroom's stored roster.
    virtual bool IsRegistered() = 0;
    virtual void SetRegistered(bool registered) = 0;
    // The user is present in the session.
    virtual bool IsConnected() = 0;
    virtual void SetConnected(bool connected) = 0;
    virtual bool IsMarkedForRemoval() = 0;
    virtual void SetMarkedForRemoval(bool marked) = 0;
    virtual ombrix::wstring GetFirstName() = 0;
    virtual void SetFirstName(const ombrix::wstring& text) = 0;
    virtual ombrix::wstring GetLastName() = 0;
    virtual void SetLastName(const ombrix::wstring& text) = 0;
    virtual ombrix::wstring GetEmail() = 0;
    virtual void SetEmail(const ombrix::wstring& text) = 0;
    virtual ombrix::wstring GetNickname() = 0;
    virtual void SetNickname(const ombrix::wstring& text) = 0;
    virtual ombrix::wstring GetLoginName() = 0;
    virtual void SetLoginName(const ombrix::wstring& text) = 0;
    virtual ombrix::wstring GetNote() = 0;
    virtual void SetNote(const ombrix::wstring& text) = 0;
};

// The machine information of a participant.
class IOmbrixEntityInfo {
public:
    virtual ~IOmbrixEntityInfo();

    // The participant's user id in the classroom session; 0 is none.
    virtual std::uint16_t GetMCSId() = 0;
    virtual void SetMCSId(std::uint16_t id) = 0;
    virtual ombrix::wstring GetMachineName() = 0;
    virtual void SetMachineName(const ombrix::wstring& name) = 0;
    virtual std::string GetMachineId() = 0;
    virtual void SetMachineId(const std::string& id) = 0;
    virtual ombrix::wstring GetUserName() = 0;
    virtual void SetUserName(const ombrix::wstring& name) = 0;
    virtual std::string GetOSVersion() = 0;
    virtual void SetOSVersion(const std::string& version) = 0;
    virtual std::string GetAppVersion() = 0;
    virtual void SetAppVersion(const std::string& version) = 0;
    virtual std::int32_t GetAppBuild() = 0;
    virtual void SetAppBuild(std::int32_t build) = 0;
    virtual std::int32_t GetAppType() = 0;
    virtual void SetAppType(std::int32_t type) = 0;
    // The four octets in network order, the first in the lowest-addressed
    // byte; kept exactly as given.
    virtual std::uint32_t GetIPAddress() = 0;
    virtual void SetIPAddress(std::uint32_t address) = 0;
    virtual std::uint64_t GetMACAddress() = 0;
    virtual void SetMACAddress(std::uint64_t address) = 0;
};

// When the entity was last heard of.
class IOmbrixEntityTimestamp {
public:
    virtual ~IOmbrixEntityTimestamp();

    // The last refresh becomes now.
    virtual void Touch() = 0;
    // Whole milliseconds since the last refresh.
    virtual std::int64_t GetElapsedMilliseconds() = 0;
};

}  // namespace ombrix::repository

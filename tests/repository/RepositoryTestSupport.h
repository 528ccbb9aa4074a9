#pragma once
// What the repository tests share: a temporary folder whose key folders stand
// in for the user's and the machine's, file reading, and classrooms and users
// filled with recognisable values.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/repository/CRepositoryClassroomLocal.h"
#include "session/repository/CRepositoryUserLocal.h"
#include "session/repository/IOmbrixClassroomManager.h"
#include "platform/protection/OmbrixDataProtection.h"
#include "tests/support/OmbrixTempDir.h"

namespace ombrix::test {

// The ids of a list of classrooms or users, in list order.
template <class Entities>
std::vector<std::string> IdsOf(const Entities& entities)
{
    std::vector<std::string> ids;
    for (const auto& entity : entities) {
        ids.push_back(entity->GetId());
    }
    return ids;
}

// The ids a repository lists with its filter 0, in its order.
inline std::vector<std::string> HeldIds(ombrix::repository::IOmbrixClassroomManager& repository)
{
    ombrix::repository::OmbrixClassroomList classrooms;
    repository.GetClassrooms(ombrix::repository::eFilterAll, classrooms);
    return IdsOf(classrooms);
}

inline std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A temporary folder with the data-protection keys inside it.
class RepositoryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::platform::protection::SetProtectionKeyFolders((m_dir.Path() / "keys-user").string(),
                                                  (m_dir.Path() / "keys-machine").string());
    }
    void TearDown() override { ombrix::platform::protection::SetProtectionKeyFolders("", ""); }

    const std::filesystem::path& Dir() const { return m_dir.Path(); }

    CTempDir m_dir;
};

// A registered user with every stored property set.
inline std::shared_ptr<ombrix::repository::CRepositoryUserLocal> MakeUser(const std::string& id, const std::u16string& nickname)
{
    auto user = std::make_shared<ombrix::repository::CRepositoryUserLocal>();
    user->SetId(id);
    user->SetMachineName(u"PC-" + std::u16string(id.begin(), id.end()));
    user->SetIPAddress(0x0A01A8C0);  // 192.168.1.10
    user->SetMACAddress(0x0000A1B2C3D4E5F6ull);
    user->SetMachineId("machine-" + id);
    user->SetNickname(nickname);
    user->SetRegistered(true);
    return user;
}

inline std::shared_ptr<ombrix::repository::CRepositoryClassroomLocal> MakeClassroom(const std::string& id)
{
    auto classroom = std::make_shared<ombrix::repository::CRepositoryClassroomLocal>();
    classroom->SetId(id);
    classroom->SetName(u"Physique 3\u00e8me B");
    classroom->SetDomain(u"school.example");
    classroom->SetDescription(u"Lab \u2603");
    classroom->SetPassword(u"s3cr\u00e9t");
    classroom->SetOpenEnrollment(true);
    return classroom;
}

}  // namespace ombrix::test

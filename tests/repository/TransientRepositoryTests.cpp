#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/repository/CRepositoryLocalStorageManager.h"
#include "session/repository/CRepositoryTransientManager.h"
#include "session/factory/OmbrixCommonFactory.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/repository/RepositoryTestSupport.h"

using namespace ombrix::repository;

using ombrix::messages::COmbrixJsonStorage;

namespace {

using Classroom = std::shared_ptr<IOmbrixEntityClassroom>;

const char kNotFound[] = "CRepositoryTransientManager::RemoveFromStorage - classroom not found.";

// An in-memory repository and a way to add classrooms to it by id.
class TransientRepository : public ::testing::Test {
protected:
    Classroom Add(const std::string& id, bool openEnrollment = false, bool connected = false)
    {
        Classroom classroom;
        EXPECT_TRUE(m_repository.CreateClassroom(classroom));
        classroom->SetId(id);
        classroom->SetOpenEnrollment(openEnrollment);
        classroom->SetConnected(connected);
        EXPECT_TRUE(m_repository.AddClassroom(classroom));
        return classroom;
    }

    std::vector<std::string> Listed(std::int32_t filter)
    {
        OmbrixClassroomList classrooms;
        EXPECT_TRUE(m_repository.GetClassrooms(filter, classrooms));
        return ombrix::test::IdsOf(classrooms);
    }

    CRepositoryTransientManager m_repository;
};

}  // namespace

TEST_F(TransientRepository, ANewRepositoryIsEmptyAndHasNoBackingStore)
{
    for (std::int32_t filter : {0, 1, 2, 3, 4, 5}) {
        EXPECT_TRUE(Listed(filter).empty());
    }
    Classroom out;
    EXPECT_FALSE(m_repository.GetConnectedClassroom(out));
    EXPECT_FALSE(m_repository.GetClassroom("C1", out));
    EXPECT_FALSE(m_repository.InitializeStorage(u"a/", u"b/", 0));
    EXPECT_FALSE(m_repository.Reload());

    Classroom created;
    ASSERT_TRUE(m_repository.CreateClassroom(created));
    EXPECT_FALSE(m_repository.UpdateClassroom(created));
    EXPECT_TRUE(Listed(0).empty()) << "creating does not add";
    EXPECT_EQ(created->GetRepositoryKind(), 1);

    std::shared_ptr<IOmbrixEntityUser> user;
    ASSERT_TRUE(m_repository.CreateUser(user));
    EXPECT_TRUE(std::dynamic_pointer_cast<IOmbrixEntityInfo>(user));
}

TEST_F(TransientRepository, FiltersListInIdOrderAndAppend)
{
    Add("C3", true, false);
    Add("C1", false, true);
    Add("C2", true, true);
    Add("c0", false, false);  // lower case sorts after upper case, byte-wise

    const struct {
        std::int32_t filter;
        std::vector<std::string> ids;
    } cases[] = {
        {0, {"C1", "C2", "C3", "c0"}},
        {1, {"C2", "C3"}},
        {2, {"C1", "c0"}},
        {3, {"C1", "C2"}},
        {4, {"C3", "c0"}},
        {5, {"C1", "C2", "C3", "c0"}},
        {-3, {"C1", "C2", "C3", "c0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(Listed(c.filter), c.ids);
    }

    Classroom earlier;
    ASSERT_TRUE(m_repository.CreateClassroom(earlier));
    OmbrixClassroomList classrooms{earlier};
    m_repository.GetClassrooms(3, classrooms);
    ASSERT_EQ(classrooms.size(), 3u);
    EXPECT_EQ(classrooms.front(), earlier) << "the list is appended to, not cleared";
}

TEST_F(TransientRepository, TheConnectedClassroomWithTheSmallestIdWins)
{
    Add("B", false, false);
    Classroom out;
    EXPECT_FALSE(m_repository.GetConnectedClassroom(out));
    EXPECT_FALSE(out);

    const auto later = Add("Z", false, true);
    const auto first = Add("A", false, true);
    ASSERT_TRUE(m_repository.GetConnectedClassroom(out));
    EXPECT_EQ(out, first);
    first->SetConnected(false);
    ASSERT_TRUE(m_repository.GetConnectedClassroom(out));
    EXPECT_EQ(out, later);
}

TEST_F(TransientRepository, ADuplicateIdKeepsTheFirstObject)
{
    ombrix::platform::logging::CLogCapture log;
    const auto first = Add("C1");
    Classroom second;
    m_repository.CreateClassroom(second);
    second->SetId("C1");
    second->SetName(u"second");
    EXPECT_TRUE(m_repository.AddClassroom(second));
    EXPECT_TRUE(log.Has("CRepositoryTransientManager::AddToStorage - classroom allready added.", 0));

    Classroom out;
    ASSERT_TRUE(m_repository.GetClassroom("C1", out));
    EXPECT_EQ(out, first);
    EXPECT_EQ(Listed(0).size(), 1u);
    EXPECT_TRUE(second->GetName() == u"second") << "the refused object is not changed";

    EXPECT_FALSE(m_repository.AddClassroom(nullptr));
    EXPECT_TRUE(log.Has("CRepositoryTransientManager::AddClassroom - invalid parameter type.", 3));
}

TEST_F(TransientRepository, AChangedIdStaysFiledUnderTheOldOne)
{
    ombrix::platform::logging::CLogCapture log;
    const auto classroom = Add("OLD", false, true);
    classroom->SetId("NEW");

    EXPECT_EQ(Listed(0), std::vector<std::string>{"NEW"});
    Classroom out;
    EXPECT_TRUE(m_repository.GetConnectedClassroom(out));
    EXPECT_FALSE(m_repository.GetClassroom("NEW", out));
    EXPECT_FALSE(m_repository.RemoveClassroom(classroom));
    EXPECT_TRUE(log.Has(kNotFound, 2));
    EXPECT_TRUE(m_repository.RemoveClassroom("OLD"));
    EXPECT_TRUE(Listed(0).empty());
}

TEST_F(TransientRepository, RemovalRefusalsAreLoggedAndAHolderKeepsItsClassroom)
{
    ombrix::platform::logging::CLogCapture log;
    const auto held = Add("C1", false, true);
    EXPECT_FALSE(m_repository.RemoveClassroom(std::string()));
    EXPECT_TRUE(log.Has("CRepositoryTransientManager::RemoveFromStorage - invalid GUID parameter.", 3));
    EXPECT_FALSE(m_repository.RemoveClassroom(Classroom()));
    EXPECT_TRUE(log.Has("CRepositoryTransientManager::RemoveClassroom - invalid parameter.", 3));
    Classroom out;
    EXPECT_FALSE(m_repository.GetClassroom("", out));
    EXPECT_TRUE(log.Has("CRepositoryTransientManager::GetClassroom - invalid GUID parameter.", 3));

    log.Clear();
    EXPECT_FALSE(m_repository.GetClassroom("C2", out));
    EXPECT_TRUE(log.Empty()) << "a look-up that finds nothing is silent";

    EXPECT_TRUE(m_repository.RemoveClassroom("C1"));
    EXPECT_FALSE(m_repository.RemoveClassroom("C1"));
    EXPECT_TRUE(log.Has(kNotFound, 2));
    EXPECT_TRUE(held->IsConnected()) << "removal does nothing to the classroom itself";
    held->SetName(u"still usable");
    EXPECT_TRUE(held->GetName() == u"still usable");
}

TEST(CommonFactory, MakesTheRepositoryOfEachKind)
{
    ombrix::platform::logging::CLogCapture log;
    const auto transient = ombrix::factory::CreateClassroomManager(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<CRepositoryTransientManager>(transient));
    const auto local = ombrix::factory::CreateClassroomManager(0);
    EXPECT_TRUE(std::dynamic_pointer_cast<CRepositoryLocalStorageManager>(local));
    EXPECT_NE(ombrix::factory::CreateClassroomManager(1), transient) << "each call makes a new repository";
    EXPECT_FALSE(ombrix::factory::CreateClassroomManager(2));
    EXPECT_FALSE(ombrix::factory::CreateClassroomManager(-1));
    EXPECT_TRUE(log.Empty());
}

TEST(CommonFactory, MakesJsonStoragesOnly)
{
    ombrix::platform::logging::CLogCapture log;
    const auto first = ombrix::factory::CreateStorage(0);
    ASSERT_TRUE(std::dynamic_pointer_cast<COmbrixJsonStorage>(first));
    EXPECT_FALSE(first->HasKey("classroom"));
    const auto second = ombrix::factory::CreateStorage(0);
    first->SetString("a", "1");
    EXPECT_FALSE(second->HasKey("a")) << "two separate documents";

    EXPECT_FALSE(ombrix::factory::CreateStorage(1));
    EXPECT_TRUE(log.Has("StorageFactory - CreateOmbrix Storage - XML type not implemented.", 2));
    EXPECT_FALSE(ombrix::factory::CreateStorage(7));
    EXPECT_TRUE(log.Has("StorageFactory - CreateOmbrix Storage - unknown type.", 2));
}

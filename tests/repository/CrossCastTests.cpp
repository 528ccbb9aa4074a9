/*
 * Checks that entities made by the session library can be cast to their other interfaces both here
 * and inside probe functions in a second shared object. Values are set through a cast in this
 * program and read back by the probes, so passing needs the type information to match across
 * modules. The first test uses entities that have the requested face, the second a persisted
 * classroom that lacks it.
 */
#include <memory>

#include <gtest/gtest.h>

#include "tests/repository/CastProbe.h"
#include "session/repository/IOmbrixSerializable.h"
#include "session/factory/OmbrixCommonFactory.h"

using namespace ombrix::repository;

// The repository and its entities come from the session library; the casts
// run in this program and in a second shared object.
TEST(CrossCast, ClassroomFacesAreReachedFromAnotherSharedObject)
{
    const auto repository = ombrix::factory::CreateClassroomManager(eRepositoryTransient);
    ASSERT_TRUE(repository);
    std::shared_ptr<IOmbrixEntityClassroom> classroom;
    ASSERT_TRUE(repository->CreateClassroom(classroom));
    const auto info = std::dynamic_pointer_cast<IOmbrixEntityInfo>(classroom);
    ASSERT_TRUE(info);
    info->SetMachineName(u"TEACHER-PC");

    ombrix::wstring name;
    ASSERT_TRUE(ProbeMachineName(classroom, name));
    EXPECT_TRUE(name == u"TEACHER-PC");
    // -1 fails the range check below if the probe returns true without writing a time.
    std::int64_t elapsed = -1;
    ASSERT_TRUE(ProbeElapsed(classroom, elapsed));
    EXPECT_GE(elapsed, 0);

    std::shared_ptr<IOmbrixEntityUser> user;
    ASSERT_TRUE(repository->CreateUser(user));
    std::dynamic_pointer_cast<IOmbrixEntityInfo>(user)->SetMCSId(1009);
    std::uint16_t id = 0;
    ASSERT_TRUE(ProbeUserMCSId(user, id));
    EXPECT_EQ(id, 1009);
}

TEST(CrossCast, AMissingFaceGivesAnEmptyPointer)
{
    const auto repository = ombrix::factory::CreateClassroomManager(eRepositoryLocalStorage);
    ASSERT_TRUE(repository);
    std::shared_ptr<IOmbrixEntityClassroom> classroom;
    ASSERT_TRUE(repository->CreateClassroom(classroom));
    EXPECT_TRUE(std::dynamic_pointer_cast<IOmbrixSerializable>(classroom));
    ombrix::wstring name;
    EXPECT_FALSE(ProbeMachineName(classroom, name)) << "a persisted classroom has no machine information";
    std::int64_t elapsed = 0;
    EXPECT_FALSE(ProbeElapsed(classroom, elapsed));

    std::shared_ptr<IOmbrixEntityUser> user;
    ASSERT_TRUE(repository->CreateUser(user));
    // Starting at 7 makes the 0 below prove that the probe wrote it: unlike the persisted
    // classroom, its user does have the face.
    std::uint16_t id = 7;
    EXPECT_TRUE(ProbeUserMCSId(user, id));
    EXPECT_EQ(id, 0);
}

/*
 * Checks the entity classes in memory, without any storage: starting values, setters, the
 * classroom's user list, its text description and the generated codes. The user list is keyed by
 * id, and the tests keep their own pointers to users so that they can see what removal did to an
 * object after the classroom let go of it. Refusals are checked through both the return value and
 * the captured log text, which therefore has to match to the letter.
 */
#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/repository/CRepositoryClassroomLocal.h"
#include "session/repository/CRepositoryTransient.h"
#include "session/repository/CRepositoryUserLocal.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/repository/RepositoryTestSupport.h"

using namespace ombrix::repository;

namespace {

// Accepts the 8-4-4-4-12 form with upper-case hex digits and no braces: 32 digits and 4 hyphens
// make 36 characters, with the hyphens at 8, 13, 18 and 23.
bool IsGuidText(const std::string& text)
{
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The three flags are positional, in the order selected, connected, registered; swapping them
// compiles without a warning.
std::shared_ptr<CRepositoryUserTransient> User(const std::string& id, bool selected, bool connected, bool registered)
{
    auto user = std::make_shared<CRepositoryUserTransient>();
    user->SetId(id);
    user->SetSelected(selected);
    user->SetConnected(connected);
    user->SetRegistered(registered);
    return user;
}

const char kRemoveNotFound[] = "COmbrixEntityClassroomImpl::RemoveUser - user not found.";

}  // namespace

// A transient classroom reports kind 1 and has no code, while a persisted one reports kind 0 and
// gets a code on construction. Both receive a fresh id.
TEST(Entities, NewEntitiesHaveAGuidIdAndEmptyFields)
{
    CRepositoryClassroomTransient first;
    CRepositoryClassroomTransient second;
    EXPECT_TRUE(IsGuidText(first.GetId())) << first.GetId();
    EXPECT_NE(first.GetId(), second.GetId());
    EXPECT_EQ(first.GetRepositoryKind(), 1);
    EXPECT_TRUE(first.GetName().empty());
    EXPECT_TRUE(first.GetDomain().empty());
    EXPECT_TRUE(first.GetDescription().empty());
    EXPECT_TRUE(first.GetPassword().empty());
    EXPECT_TRUE(first.GetOwnerId().empty());
    EXPECT_TRUE(first.GetClassroomCode().empty());
    EXPECT_FALSE(first.IsGlobal());
    EXPECT_FALSE(first.IsOpenEnrollment());
    EXPECT_FALSE(first.IsConnected());
    EXPECT_FALSE(first.IsSelected());
    EXPECT_EQ(first.GetMCSId(), 0);
    EXPECT_TRUE(first.GetMachineName().empty());
    EXPECT_EQ(first.GetIPAddress(), 0u);
    EXPECT_EQ(first.GetMACAddress(), 0u);
    EXPECT_EQ(first.GetAppBuild(), 0);
    EXPECT_GE(first.GetElapsedMilliseconds(), 0);
    // The bound of one minute is loose so that a slow machine does not fail the test.
    EXPECT_LT(first.GetElapsedMilliseconds(), 60000);

    CRepositoryUserTransient user;
    EXPECT_TRUE(IsGuidText(user.GetId()));
    EXPECT_FALSE(user.IsSelected());
    EXPECT_FALSE(user.IsRegistered());
    EXPECT_FALSE(user.IsConnected());
    EXPECT_FALSE(user.IsMarkedForRemoval());
    EXPECT_TRUE(user.GetNickname().empty());

    CRepositoryClassroomLocal local;
    EXPECT_TRUE(IsGuidText(local.GetId()));
    EXPECT_EQ(local.GetRepositoryKind(), 0);
    EXPECT_EQ(local.GetClassroomCode().size(), 8u) << "a persisted classroom starts with a code";
}

// Uses the edges of the ranges: 255 and 65535 are the largest unsigned 8-bit and 16-bit values,
// and -7 shows that the build number is signed. The emoji takes two UTF-16 units, so the name must
// be kept by unit without cutting the pair.
TEST(Entities, SettersKeepValuesExactly)
{
    CRepositoryClassroomTransient classroom;
    classroom.SetId("");
    EXPECT_EQ(classroom.GetId(), "") << "ids are not checked for form";
    classroom.SetName(u"\u00c9cole \U0001F600");
    EXPECT_EQ(classroom.GetName(), u"\u00c9cole \U0001F600");
    classroom.SetIPAddress(0xFFFFFFFFu);
    classroom.SetMACAddress(0xFFFFFFFFFFFFFFFFull);
    classroom.SetAppBuild(-7);
    classroom.SetAppType(255);
    classroom.SetMCSId(65535);
    EXPECT_EQ(classroom.GetIPAddress(), 0xFFFFFFFFu);
    EXPECT_EQ(classroom.GetMACAddress(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(classroom.GetAppBuild(), -7);
    EXPECT_EQ(classroom.GetAppType(), 255);
    EXPECT_EQ(classroom.GetMCSId(), 65535);
}

// Both share the setter, but the classroom ignores the call and logs it, so a caller only notices
// by reading the flag back.
TEST(Entities, AClassroomRefusesSelectionAUserTakesIt)
{
    ombrix::platform::logging::CLogCapture log;
    CRepositoryClassroomTransient classroom;
    classroom.SetSelected(true);
    EXPECT_FALSE(classroom.IsSelected());
    EXPECT_TRUE(log.Has("COmbrixEntityClassroomImpl::SetSelected - selection is not allowed.", 2));

    CRepositoryUserTransient user;
    user.SetSelected(true);
    EXPECT_TRUE(user.IsSelected());
}

TEST(Entities, TheTimestampCountsFromTheLastTouch)
{
    CRepositoryClassroomTransient classroom;
    classroom.Touch();
    const auto elapsed = classroom.GetElapsedMilliseconds();
    EXPECT_GE(elapsed, 0);
    EXPECT_LT(elapsed, 60000);
}

// Duplicates are recognized by id, not by pointer: the second object is a different one and is
// still refused. The look-up then returns the first, so adding never replaces a user.
TEST(ClassroomUsers, AddingTheSameIdTwiceKeepsTheFirstObject)
{
    ombrix::platform::logging::CLogCapture log;
    CRepositoryClassroomTransient classroom;
    const auto first = User("U1", false, false, false);
    const auto second = User("U1", false, false, false);
    EXPECT_TRUE(classroom.AddUser(first));
    EXPECT_FALSE(classroom.AddUser(second));
    EXPECT_TRUE(log.Has("COmbrixEntityClassroomImpl::AddUser - user allready added.", 2));
    EXPECT_FALSE(classroom.AddUser(nullptr));
    EXPECT_TRUE(log.Has("COmbrixEntityClassroomImpl::AddUser - invalid parameter.", 2));

    std::shared_ptr<IOmbrixEntityUser> found;
    ASSERT_TRUE(classroom.GetUser("U1", found));
    EXPECT_EQ(found, first);
}

// Removal always resets the selection, the connection and the MCS id, then decides whether to
// erase. Only a registered user that is not marked for removal stays in the list, so true does not
// mean that the user is gone.
TEST(ClassroomUsers, RemoveUserResetsAndErasesByRegistration)
{
    const struct {
        const char* name;
        bool registered;
        bool marked;
        bool kept;
    } cases[] = {
        {"registered, not marked: kept, reset", true, false, true},
        {"registered, marked: erased", true, true, false},
        {"unregistered: erased", false, false, false},
        {"unregistered, marked: erased", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRepositoryClassroomTransient classroom;
        // Selected and connected from the start, so that the reset is visible in each case.
        const auto user = User("U1", true, true, c.registered);
        user->SetMarkedForRemoval(c.marked);
        user->SetMCSId(1007);
        ASSERT_TRUE(classroom.AddUser(user));

        EXPECT_TRUE(classroom.RemoveUser("U1"));
        EXPECT_FALSE(user->IsSelected());
        EXPECT_FALSE(user->IsConnected());
        EXPECT_EQ(user->GetMCSId(), 0);
        OmbrixUserList users;
        classroom.GetUsers(eUserFilterAll, users);
        EXPECT_EQ(users.size(), c.kept ? 1u : 0u);
    }
}

// There is one overload by id and one by pointer, and the arguments are typed explicitly to pick
// between them. An empty id or pointer is logged differently from a user that is simply not there.
TEST(ClassroomUsers, RemovalRefusalsAreLogged)
{
    ombrix::platform::logging::CLogCapture log;
    CRepositoryClassroomTransient classroom;
    const auto user = User("U1", false, false, false);
    EXPECT_FALSE(classroom.RemoveUser(std::string()));
    EXPECT_TRUE(log.Has("COmbrixEntityClassroomImpl::RemoveUser - invalid GUID parameter.", 3));
    EXPECT_FALSE(classroom.RemoveUser("nobody"));
    EXPECT_TRUE(log.Has(kRemoveNotFound, 2));
    EXPECT_FALSE(classroom.RemoveUser(std::shared_ptr<IOmbrixEntityUser>()));
    EXPECT_TRUE(log.Has("COmbrixEntityClassroomImpl::RemoveUser - invalid parameter.", 3));

    ASSERT_TRUE(classroom.AddUser(user));
    EXPECT_TRUE(classroom.RemoveUser(std::shared_ptr<IOmbrixEntityUser>(user)));
    // Needed because the unknown id above has already logged the same text; without it the next
    // check would pass on the old record.
    log.Clear();
    EXPECT_FALSE(classroom.RemoveUser(std::shared_ptr<IOmbrixEntityUser>(user)));
    EXPECT_TRUE(log.Has(kRemoveNotFound, 2));

    std::shared_ptr<IOmbrixEntityUser> out = user;
    EXPECT_FALSE(classroom.GetUser("U1", out));
    EXPECT_EQ(out, user) << "a failed look-up leaves the out pointer alone";
    EXPECT_TRUE(log.Has("COmbrixEntityClassroomImpl::GetUser - user not found.", 2));
    EXPECT_FALSE(classroom.GetUser("", out));
    EXPECT_TRUE(log.Has("COmbrixEntityClassroomImpl::GetUser - invalid GUID parameter.", 3));
}

// Unlike RemoveUser, this leaves registered users entirely alone, with their selection, connection
// and MCS id intact. Guests are reset before they are dropped. RemoveAllUsers makes no such
// distinction and erases the registered user too.
TEST(ClassroomUsers, RemoveUnregisteredKeepsRegisteredUntouched)
{
    CRepositoryClassroomTransient classroom;
    const auto registered = User("R", true, true, true);
    const auto guest = User("G", true, true, false);
    registered->SetMCSId(5);
    guest->SetMCSId(6);
    classroom.AddUser(registered);
    classroom.AddUser(guest);

    EXPECT_TRUE(classroom.RemoveUnregisteredUsers());
    OmbrixUserList users;
    classroom.GetUsers(eUserFilterAll, users);
    EXPECT_EQ(ombrix::test::IdsOf(users), std::vector<std::string>{"R"});
    EXPECT_TRUE(registered->IsSelected());
    EXPECT_TRUE(registered->IsConnected());
    EXPECT_EQ(registered->GetMCSId(), 5);
    EXPECT_FALSE(guest->IsConnected());
    EXPECT_EQ(guest->GetMCSId(), 0);

    EXPECT_TRUE(classroom.RemoveAllUsers());
    // GetUsers appends, so the old entry would otherwise still be in the list.
    users.clear();
    classroom.GetUsers(eUserFilterAll, users);
    EXPECT_TRUE(users.empty());
    EXPECT_FALSE(registered->IsConnected());
    EXPECT_EQ(registered->GetMCSId(), 0);
}

// Each id spells out the flags its user has. Filters 1 and 2 split the users by connection, 3 and
// 4 by selection, 6 and 7 by registration; 5 finds the one user with all three flags. Values
// outside the table's range, 8 and -1, return everyone, just as 0 does.
TEST(ClassroomUsers, GetUsersFiltersInByteOrderAndAppends)
{
    CRepositoryClassroomTransient classroom;
    // Added out of order; "a" (0x61) sorts after "Z" (0x5A) and "\xC3" after
    // both, byte by byte.
    classroom.AddUser(User("a-sel-con-reg", true, true, true));
    classroom.AddUser(User("Z-sel", true, false, false));
    classroom.AddUser(User("\xC3\xA9-con", false, true, false));
    classroom.AddUser(User("0-none-reg", false, false, true));

    const struct {
        std::int32_t filter;
        std::vector<std::string> ids;
    } cases[] = {
        {0, {"0-none-reg", "Z-sel", "a-sel-con-reg", "\xC3\xA9-con"}},
        {1, {"a-sel-con-reg", "\xC3\xA9-con"}},
        {2, {"0-none-reg", "Z-sel"}},
        {3, {"Z-sel", "a-sel-con-reg"}},
        {4, {"0-none-reg", "\xC3\xA9-con"}},
        {5, {"a-sel-con-reg"}},
        {6, {"0-none-reg", "a-sel-con-reg"}},
        {7, {"Z-sel", "\xC3\xA9-con"}},
        {8, {"0-none-reg", "Z-sel", "a-sel-con-reg", "\xC3\xA9-con"}},
        {-1, {"0-none-reg", "Z-sel", "a-sel-con-reg", "\xC3\xA9-con"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // One entry is already in the list, and it must stay in front of the results.
        OmbrixUserList users{User("earlier", false, false, false)};
        EXPECT_TRUE(classroom.GetUsers(c.filter, users));
        auto expected = c.ids;
        expected.insert(expected.begin(), "earlier");
        EXPECT_EQ(ombrix::test::IdsOf(users), expected);
    }
}

// The description is appended to the caller's text, and each property begins with its own line
// break, so nothing separates it from what was there before. The flags print as 0 or 1.
TEST(ClassroomDescription, ShowsEachPropertyAndThePasswordOnlyAsYesOrNo)
{
    CRepositoryClassroomTransient classroom;
    classroom.SetId("C1");
    std::string text = "before";
    classroom.AppendDescription(text);
    EXPECT_EQ(text,
              "before"
              "\n| \tm_strId: C1"
              "\n| \tm_strName: "
              "\n| \tm_strDomain: "
              "\n| \tm_strDescription: "
              "\n| \tPassword: NO"
              "\n| \tm_bGlobal: 0"
              "\n| \tm_bOpenEnrollment: 0"
              "\n| \tm_bConnected: 0");

    // U+00EF becomes the single byte 0xEF, and U+0141 loses its high byte and turns into 0x41, the
    // letter A. The dump is therefore not valid UTF-8 for such names.
    classroom.SetName(u"Ma\u00efs \u0141");  // each unit keeps its low byte
    classroom.SetDomain(u"d");
    classroom.SetDescription(u"x y");
    classroom.SetPassword(u"hunter2");
    classroom.SetGlobal(true);
    classroom.SetOpenEnrollment(true);
    classroom.SetConnected(true);
    text.clear();
    classroom.AppendDescription(text);
    EXPECT_EQ(text,
              "\n| \tm_strId: C1"
              "\n| \tm_strName: Ma\xEFs A"
              "\n| \tm_strDomain: d"
              "\n| \tm_strDescription: x y"
              "\n| \tPassword: YES"
              "\n| \tm_bGlobal: 1"
              "\n| \tm_bOpenEnrollment: 1"
              "\n| \tm_bConnected: 1");
    EXPECT_EQ(text.find("hunter2"), std::string::npos);

    CRepositoryClassroomLocal local;
    local.SetId("C2");
    std::string dump;
    local.ToString(dump);
    EXPECT_EQ(dump.rfind("\n| \tm_strId: C2", 0), 0u) << "the persisted classroom's dump is the description";
    std::string userDump = "kept";
    // A persisted user adds nothing to its dump and leaves the caller's text as it was.
    CRepositoryUserLocal().ToString(userDump);
    EXPECT_EQ(userDump, "kept");
}

TEST(ClassroomCode, EightCharactersFromTheAlphabet)
{
    std::set<std::string> codes;
    for (int i = 0; i < 200; ++i) {
        const std::string code = ombrix::repository::GenerateClassroomCode();
        ASSERT_EQ(code.size(), 8u);
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        })) << code;
        codes.insert(code);
    }
    // More than 195 distinct codes out of 200 tolerates up to four repeats, so a chance collision
    // does not fail the test but a poorly varying generator does.
    EXPECT_GT(codes.size(), 195u) << "codes almost never repeat";
}

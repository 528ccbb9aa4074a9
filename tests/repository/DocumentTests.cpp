/*
 * Exercises how a persisted classroom and its users are written to JSON and XML storages and read
 * back. One group of tests serializes a classroom and then compares the saved text, looks up
 * dotted paths in the document or reads it into a fresh object; another feeds handwritten JSON
 * straight to Deserialize. Passwords are sealed with keys from configurable folders, so two tests
 * redirect those folders at a chosen moment. A log capture has to exist before the call whose
 * records it checks.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/messages/COmbrixXmlStorage.h"
#include "session/repository/CRepositoryClassroomLocal.h"
#include "session/repository/CRepositoryTransient.h"
#include "session/repository/CRepositoryUserLocal.h"
#include "common/OmbrixBase64.h"
#include "platform/protection/OmbrixDataProtection.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "tests/repository/RepositoryTestSupport.h"

using namespace ombrix::repository;

using namespace ombrix::messages;

using ombrix::test::MakeClassroom;
using ombrix::test::MakeUser;

namespace {

template <class Document>
std::string Saved(const std::shared_ptr<Document>& document)
{
    // The result of SaveToString is not checked here; a save that leaves the string alone shows up
    // as this marker in the failed comparison.
    std::string text = "<not saved>";
    document->SaveToString(text);
    return text;
}

// Swaps the first occurrence only, and returns the text unchanged when there is nothing to find.
// The empty case needs its own test because find("") succeeds at position 0 and would insert the
// replacement at the front.
std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    const auto at = text.find(what);
    if (!what.empty() && at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::shared_ptr<COmbrixJsonStorage> Json(const std::string& text)
{
    auto document = std::make_shared<COmbrixJsonStorage>();
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(document->LoadFromString(text));
    return document;
}

std::vector<std::shared_ptr<CRepositoryUserLocal>> UsersOf(IOmbrixEntityClassroom& classroom)
{
    OmbrixUserList users;
    classroom.GetUsers(eUserFilterAll, users);
    std::vector<std::shared_ptr<CRepositoryUserLocal>> locals;
    for (const auto& user : users) {
        // A user of another class becomes an empty pointer in the list instead of being dropped,
        // so the size still matches what the classroom holds.
        locals.push_back(std::dynamic_pointer_cast<CRepositoryUserLocal>(user));
    }
    return locals;
}

// A JSON classroom document with one member of the classroom node replaced
// (or removed, with an empty replacement).
std::string ClassroomJson(const std::string& member, const std::string& replacement)
{
    // Listed in document order. Each entry begins with its quoted key, which is what the
    // replacement below matches on; the last entry is two literals joined into one.
    std::string members[] = {
        R"("id": "C1")",
        R"("name": "N")",
        R"("domain": "D")",
        R"("description": "X")",
        R"("auth": "")",
        R"("global": "true")",
        R"("openenrollment": "1")",
        R"("users": {"user_U1": {"id": "U1", "machine_name": "M", )"
        R"("ip_address": "10.0.0.1", "mac_address": "5", "machine_id": "I"}})",
    };
    std::string text = "{\"classroom\": {";
    bool first = true;
    for (auto& m : members) {
        // rfind with position 0 can only match at the start, so this is a prefix test. For "id"
        // the prefix is "id" with its quotes, which does not match the ids nested inside the users
        // entry. An empty member name gives a prefix of two quotes, which no entry has, so the
        // complete document results.
        if (m.rfind("\"" + member + "\"", 0) == 0) {
            m = replacement;
        }
        if (m.empty()) {
            continue;
        }
        // The separator depends on what has been written, not on the index: with "id" removed,
        // "name" comes first and gets no leading comma.
        text += (first ? "" : ", ") + m;
        first = false;
    }
    return text + "}}";
}

using Documents = ombrix::test::RepositoryFiles;

}  // namespace

// Fixes the stored layout byte for byte. Users are added as U2, U1, U0 but written in id order,
// the unregistered U0 is left out, and U2 has no nickname line because its nickname is empty.
// Flags and numbers are stored as quoted text; the MAC address 0xA1B2C3D4E5F6 appears in decimal
// as 177789161760246.
TEST_F(Documents, TheJsonDocumentIsExact)
{
    const auto classroom = MakeClassroom("C1");
    classroom->SetName(u"Name");
    classroom->SetDomain(u"dom");
    classroom->SetDescription(u"");
    classroom->AddUser(MakeUser("U2", u""));
    classroom->AddUser(MakeUser("U1", u"Nick"));
    auto guest = MakeUser("U0", u"guest");
    guest->SetRegistered(false);
    classroom->AddUser(guest);

    const auto document = std::make_shared<COmbrixJsonStorage>();
    ASSERT_TRUE(classroom->Serialize(document));
    std::string auth;
    ASSERT_TRUE(document->GetString("classroom.auth", auth));
    // The JSON writer escapes the '/' of Base64 text.
    std::string escaped;
    // GetString returns the unescaped value, while the saved text has the escaped one. Without
    // this step the search would miss whenever the sealed password contains a slash, and the
    // comparison would fail on some runs only.
    for (const char c : auth) {
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    }
    EXPECT_EQ(Replaced(Saved(document), escaped, "<auth>"),
              "{\n"
              "    \"classroom\": {\n"
              "        \"id\": \"C1\",\n"
              "        \"name\": \"Name\",\n"
              "        \"domain\": \"dom\",\n"
              "        \"description\": \"\",\n"
              "        \"auth\": \"<auth>\",\n"
              "        \"global\": \"false\",\n"
              "        \"openenrollment\": \"true\",\n"
              "        \"users\": {\n"
              "            \"user_U1\": {\n"
              "                \"id\": \"U1\",\n"
              "                \"machine_name\": \"PC-U1\",\n"
              "                \"ip_address\": \"192.168.1.10\",\n"
              "                \"mac_address\": \"177789161760246\",\n"
              "                \"machine_id\": \"machine-U1\",\n"
              "                \"nickname\": \"Nick\"\n"
              "            },\n"
              "            \"user_U2\": {\n"
              "                \"id\": \"U2\",\n"
              "                \"machine_name\": \"PC-U2\",\n"
              "                \"ip_address\": \"192.168.1.10\",\n"
              "                \"mac_address\": \"177789161760246\",\n"
              "                \"machine_id\": \"machine-U2\"\n"
              "            }\n"
              "        }\n"
              "    }\n"
              "}\n");
}

// The XML form is written on one line after the declaration, with markup characters escaped. An
// empty password and an empty user list each become a self-closing element, and reading that list
// back gives no users rather than an error.
TEST_F(Documents, TheXmlDocumentIsExactAndUsersMayBeNone)
{
    const auto classroom = MakeClassroom("C1");
    classroom->SetName(u"a<b");
    classroom->SetPassword(u"");
    const auto document = std::make_shared<COmbrixXmlStorage>();
    ASSERT_TRUE(classroom->Serialize(document));
    EXPECT_EQ(Saved(document),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<classroom><id>C1</id><name>a&lt;b</name><domain>school.example</domain>"
              "<description>Lab \xE2\x98\x83</description><auth/><global>false</global>"
              "<openenrollment>true</openenrollment><users/></classroom>");

    const auto json = std::make_shared<COmbrixJsonStorage>();
    ASSERT_TRUE(classroom->Serialize(json));
    EXPECT_NE(Saved(json).find("\"users\": \"\"\n"), std::string::npos) << "no users: the empty text";

    CRepositoryClassroomLocal read;
    EXPECT_TRUE(read.Deserialize(document));
    EXPECT_TRUE(UsersOf(read).empty());
}

// Writes one classroom to both formats and compares each copy with the source. The connected flag
// is set beforehand so that its absence after reading means it was not stored, and not that it was
// false all along.
TEST_F(Documents, JsonAndXmlRoundTripEveryStoredProperty)
{
    const auto written = MakeClassroom("C1");
    written->SetGlobal(false);
    written->SetConnected(true);
    written->AddUser(MakeUser("U1", u"Nick \u00e9"));
    written->AddUser(MakeUser("U2", u""));
    auto guest = MakeUser("U3", u"guest");
    guest->SetRegistered(false);
    written->AddUser(guest);
    const auto reachable = MakeUser("U4", u"");
    reachable->SetIPAddress(0xFFFFFFFFu);
    written->AddUser(reachable);

    const std::vector<std::pair<const char*, std::shared_ptr<IOmbrixStorage>>> formats = {
        {"json", std::make_shared<COmbrixJsonStorage>()},
        {"xml", std::make_shared<COmbrixXmlStorage>()},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.first);
        ASSERT_TRUE(written->Serialize(format.second));
        // Through the document's text, as a file would carry it.
        auto* document = dynamic_cast<IOmbrixSerialization*>(format.second.get());
        std::string text;
        ASSERT_TRUE(document->SaveToString(text));
        ASSERT_TRUE(document->LoadFromString(text));

        CRepositoryClassroomLocal read;
        ASSERT_TRUE(read.Deserialize(format.second));
        EXPECT_EQ(read.GetId(), "C1");
        EXPECT_TRUE(read.GetName() == written->GetName());
        EXPECT_TRUE(read.GetDomain() == written->GetDomain());
        EXPECT_TRUE(read.GetDescription() == written->GetDescription());
        EXPECT_TRUE(read.GetPassword() == u"s3cr\u00e9t");
        EXPECT_FALSE(read.IsGlobal());
        EXPECT_TRUE(read.IsOpenEnrollment());
        EXPECT_FALSE(read.IsConnected()) << "the connected flag is not stored";
        EXPECT_NE(read.GetClassroomCode(), written->GetClassroomCode()) << "a new code, not a stored one";

        const auto users = UsersOf(read);
        // Fatal on purpose: the loop below indexes a list of three ids by the number of users
        // read.
        ASSERT_EQ(users.size(), 3u) << "only the registered users are stored";
        const char* ids[] = {"U1", "U2", "U4"};
        for (std::size_t i = 0; i < users.size(); ++i) {
            SCOPED_TRACE(ids[i]);
            std::shared_ptr<IOmbrixEntityUser> original;
            ASSERT_TRUE(written->GetUser(ids[i], original));
            const auto source = std::dynamic_pointer_cast<CRepositoryUserLocal>(original);
            ASSERT_TRUE(users[i]);
            EXPECT_EQ(users[i]->GetId(), ids[i]);
            EXPECT_TRUE(users[i]->GetMachineName() == source->GetMachineName());
            EXPECT_EQ(users[i]->GetIPAddress(), source->GetIPAddress());
            EXPECT_EQ(users[i]->GetMACAddress(), source->GetMACAddress());
            EXPECT_EQ(users[i]->GetMachineId(), source->GetMachineId());
            EXPECT_TRUE(users[i]->GetNickname() == source->GetNickname());
            EXPECT_TRUE(users[i]->IsRegistered());
            EXPECT_FALSE(users[i]->IsConnected());
        }
    }
}

// The required keys are read in the order id, name, domain, description, and the first missing one
// ends that sequence and makes the result false. Without "domain", the id and name are applied but
// the description stays empty. The flags and the users are still read in that case. A missing or
// unreadable optional key does not fail the read.
TEST_F(Documents, MissingKeysApplyWhatTheirOrderAllows)
{
    const struct {
        const char* name;
        std::string text;
        bool result;
        const char* id;
        const char16_t* name_;
        const char16_t* description;
        bool global;
        std::size_t users;
    } cases[] = {
        {"complete", ClassroomJson("", ""), true, "C1", u"N", u"X", true, 1},
        {"no optional keys", R"({"classroom": {"id": "C1", "name": "N", "domain": "D", "description": "X"}})", true,
         "C1", u"N", u"X", false, 0},
        {"no domain: later required keys are not applied", ClassroomJson("domain", ""), false, "C1", u"N", u"", true,
         1},
        {"no name", ClassroomJson("name", ""), false, "C1", u"", u"", true, 1},
        {"no id: nothing required applied", ClassroomJson("id", ""), false, nullptr, u"", u"", true, 1},
        {"a flag that does not read", ClassroomJson("global", R"("global": "maybe")"), true, "C1", u"N", u"X", false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRepositoryClassroomLocal read;
        // Taken before the read because a new classroom already has an id of its own; a null id in
        // the table means this one must remain.
        const std::string freshId = read.GetId();
        EXPECT_EQ(read.Deserialize(Json(c.text)), c.result);
        EXPECT_EQ(read.GetId(), c.id != nullptr ? std::string(c.id) : freshId);
        EXPECT_TRUE(read.GetName() == c.name_);
        EXPECT_TRUE(read.GetDescription() == c.description);
        EXPECT_EQ(read.IsGlobal(), c.global);
        EXPECT_EQ(UsersOf(read).size(), c.users);
    }
}

// Reading a user stops at the first key that is missing or invalid, but the classroom still adds
// the user and reports success. U1 lacks its MAC address, so its machine id is ignored although
// present. U2 has an unusable IP address, so its valid MAC address "5" is never applied.
TEST_F(Documents, AUserMissingAKeyIsStillAddedWithWhatCameBeforeIt)
{
    CRepositoryClassroomLocal read;
    EXPECT_TRUE(read.Deserialize(
        Json(R"({"classroom": {"id": "C1", "name": "N", "domain": "D", "description": "X", "users": {)"
             R"("user_U1": {"id": "U1", "machine_name": "M", "ip_address": "10.0.0.1", "machine_id": "I"},)"
             R"("user_U2": {"id": "U2", "machine_name": "M2", "ip_address": "300.0.0.1", "mac_address": "5"},)"
             R"("user_U1b": {"id": "U1", "machine_name": "second"}}}})")));
    const auto users = UsersOf(read);
    ASSERT_EQ(users.size(), 2u) << "a second node with a held id is dropped";

    EXPECT_EQ(users[0]->GetId(), "U1");
    EXPECT_TRUE(users[0]->GetMachineName() == u"M") << "the first node read wins";
    EXPECT_EQ(users[0]->GetIPAddress(), 0x0100000Au);
    EXPECT_EQ(users[0]->GetMACAddress(), 0u);
    EXPECT_EQ(users[0]->GetMachineId(), "") << "nothing after the missing key";
    EXPECT_TRUE(users[0]->IsRegistered());

    EXPECT_TRUE(users[1]->GetMachineName() == u"M2");
    EXPECT_EQ(users[1]->GetIPAddress(), 0u) << "not an IPv4 address";
    EXPECT_EQ(users[1]->GetMACAddress(), 0u);

    CRepositoryUserLocal user;
    // Read directly, a user reports the failure that the classroom read above passes over. The id
    // stays applied, since it comes before the bad address.
    EXPECT_FALSE(user.Deserialize(Json(R"({"id": "U9", "machine_name": "M", "ip_address": "1.2.3"})")));
    EXPECT_EQ(user.GetId(), "U9");
    // The same object can be read into again. Both numbers are the largest their widths hold,
    // 2^32-1 and 2^64-1, and the absent nickname does not count as a failure.
    EXPECT_TRUE(user.Deserialize(Json(
        R"({"id": "U9", "machine_name": "M", "ip_address": "255.255.255.255", "mac_address": "18446744073709551615",)"
        R"( "machine_id": "I"})")));
    EXPECT_EQ(user.GetIPAddress(), 0xFFFFFFFFu);
    EXPECT_EQ(user.GetMACAddress(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_TRUE(user.GetNickname().empty());
}

// An id becomes part of a node name such as user_U1, and a dot separates the levels of a storage
// path, so "a.b" would not stay a single key. Refusing a user's id costs only that user, in both
// directions; refusing the classroom's own id fails the whole read.
TEST_F(Documents, IdsThatCannotBeKeysOrFileNamesAreRefused)
{
    ombrix::platform::logging::CLogCapture log;
    // Written: the user is left out of the document.
    const auto classroom = MakeClassroom("C1");
    for (const char* id : {"a.b", "<u>", "../x", ""}) {
        classroom->AddUser(MakeUser(id, u""));
    }
    classroom->AddUser(MakeUser("ok_id-1", u""));
    const auto xml = std::make_shared<COmbrixXmlStorage>();
    EXPECT_TRUE(classroom->Serialize(xml));
    const std::string text = Saved(xml);
    EXPECT_NE(text.find("<user_ok_id-1>"), std::string::npos);
    EXPECT_EQ(text.find("<u>"), std::string::npos);
    EXPECT_EQ(text.find("a.b"), std::string::npos);
    // One record for each of the four ids, the empty one included, shows that they were held by
    // the classroom and refused only on writing.
    EXPECT_EQ(log.Count("CRepositoryUserLocal::Serialize - invalid user id or storage.", 3), 4u);

    // Read: a user node with such an id is skipped; a classroom with one is a
    // failed read.
    log.Clear();
    CRepositoryClassroomLocal read;
    EXPECT_TRUE(read.Deserialize(Json(
        R"({"classroom": {"id": "C1", "name": "N", "domain": "D", "description": "X", "users": {)"
        R"("user_1": {"id": "a.b", "machine_name": "M"}, "user_2": {"id": "../x"},)"
        R"("user_3": {"id": "U3", "machine_name": "M", "ip_address": "1.2.3.4", "mac_address": "1", "machine_id": "I"})"
        R"(}}})")));
    const auto users = UsersOf(read);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]->GetId(), "U3");
    EXPECT_EQ(log.Count("CRepositoryClassroomLocal::DeserializeUsers - refused user id; user skipped.", 3), 2u);

    // The refused id must not replace the generated one, even though the rest of the document is
    // complete.
    CRepositoryClassroomLocal badId;
    const std::string freshId = badId.GetId();
    EXPECT_FALSE(badId.Deserialize(Json(ClassroomJson("id", R"("id": "../../etc/passwd")"))));
    EXPECT_EQ(badId.GetId(), freshId);
    EXPECT_TRUE(log.Has("CRepositoryClassroomLocal::Deserialize - refused classroom id.", 3));
}

TEST_F(Documents, ThePasswordIsNeverStoredInClearText)
{
    const ombrix::wstring password = u"hunter2-\u00e9";
    const auto classroom = MakeClassroom("C1");
    classroom->SetPassword(password);
    const auto document = std::make_shared<COmbrixJsonStorage>();
    ASSERT_TRUE(classroom->Serialize(document));
    const std::string text = Saved(document);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    // Covers the raw two-byte form of the password, which the search for the ASCII text would not
    // find.
    const std::string utf16(reinterpret_cast<const char*>(password.data()), password.size() * 2);
    EXPECT_EQ(text.find(utf16), std::string::npos);

    std::string auth;
    ASSERT_TRUE(document->GetString("classroom.auth", auth));
    std::vector<std::uint8_t> blob;
    // Plain text that was merely Base64 encoded would pass both searches above; the header check
    // rules that out.
    ASSERT_TRUE(ombrix::common::Base64Decode(auth, blob));
    EXPECT_TRUE(ombrix::platform::protection::HasProtectionHeader(blob));
}

// A stored value that was never sealed is taken as the password itself, with a warning that must
// not contain it. It is reported as protected only at the next write, so reading changes nothing
// in the document.
TEST_F(Documents, AClearTextPasswordFromAnOlderDocumentIsReadWithoutLoggingIt)
{
    // "abcd" is well-formed Base64 and decodes to three bytes, so being decodable is not enough to
    // count as sealed. The last value is not ASCII and checks the conversion from UTF-8.
    for (const char* stored : {"hunter2", "abcd", "\xC3\xA9t\xC3\xA9"}) {
        SCOPED_TRACE(stored);
        ombrix::platform::logging::CLogCapture log;
        CRepositoryClassroomLocal read;
        EXPECT_TRUE(read.Deserialize(Json(ClassroomJson("auth", std::string(R"("auth": ")") + stored + "\""))));
        EXPECT_TRUE(read.GetPassword() == ombrix::platform::base::Utf8ToUtf16(stored));
        EXPECT_TRUE(
            log.Has("CRepositoryClassroomLocal::Deserialize - the password is stored unprotected; it is "
                    "protected at the next write.",
                    2));
        // Looks through every captured record, not just the expected warning.
        for (const auto& record : log.Records()) {
            EXPECT_EQ(record.line.find(stored), std::string::npos) << record.line;
        }
    }
}

// A sealed value that cannot be opened must not fall back to the clear-text path, or its Base64
// text would become the password. The classroom is still read successfully, with an empty password
// and a logged failure.
TEST_F(Documents, APasswordSealedUnderAnotherKeyIsNotTakenAsText)
{
    const auto classroom = MakeClassroom("C1");
    const auto document = std::make_shared<COmbrixJsonStorage>();
    ASSERT_TRUE(classroom->Serialize(document));
    // Has to come after Serialize and before Deserialize, so that the password is sealed with one
    // key and opened with another.
    ombrix::platform::protection::SetProtectionKeyFolders((Dir() / "elsewhere").string(), (Dir() / "elsewhere2").string());

    ombrix::platform::logging::CLogCapture log;
    CRepositoryClassroomLocal read;
    EXPECT_TRUE(read.Deserialize(document));
    EXPECT_TRUE(read.GetPassword().empty());
    EXPECT_TRUE(log.Has("CRepositoryClassroomLocal::Deserialize - the stored password could not be unprotected.", 3));
}

// The password is sealed before anything is stored, so a failure leaves the document without even
// its "classroom" node.
TEST_F(Documents, WhenThePasswordCannotBeProtectedNothingIsWritten)
{
    // A regular file stands where a parent folder would be needed, so a key folder below it cannot
    // be created.
    ombrix::test::WriteFile(Dir() / "plain-file", "x");
    ombrix::platform::protection::SetProtectionKeyFolders((Dir() / "plain-file" / "keys").string(),
                                              (Dir() / "plain-file" / "keys").string());
    ombrix::platform::logging::CLogCapture log;
    const auto classroom = MakeClassroom("C1");
    const auto document = std::make_shared<COmbrixJsonStorage>();
    EXPECT_FALSE(classroom->Serialize(document));
    EXPECT_FALSE(document->HasKey("classroom"));
    EXPECT_TRUE(log.Has("CRepositoryClassroomLocal::Serialize - failed to protect the password; nothing written.", 3));

    // The key folders are still unusable here, which proves that the empty password bypasses
    // protection.
    classroom->SetPassword(u"");
    EXPECT_TRUE(classroom->Serialize(document)) << "an empty password needs no key";
}

// Users are visited in id order, so U1 is written before the transient U2 ends the loop and U3 is
// never reached. Unlike a refused id, which is skipped with a true result, this gives false and
// leaves a partly filled document behind.
TEST_F(Documents, UsersThatAreNotPersistedStopTheUserList)
{
    const auto classroom = MakeClassroom("C1");
    classroom->AddUser(MakeUser("U1", u""));
    auto transient = std::make_shared<CRepositoryUserTransient>();
    transient->SetId("U2");
    // Registered, because unregistered users are left out of the document and would not put the
    // case to the test.
    transient->SetRegistered(true);
    classroom->AddUser(transient);
    classroom->AddUser(MakeUser("U3", u""));

    const auto document = std::make_shared<COmbrixJsonStorage>();
    EXPECT_FALSE(classroom->Serialize(document));
    EXPECT_TRUE(document->HasKey("classroom"));
    std::string id;
    EXPECT_TRUE(document->GetString("classroom.users.user_U1.id", id));
    EXPECT_FALSE(document->GetString("classroom.users.user_U3.id", id)) << "users after it are not written";
}

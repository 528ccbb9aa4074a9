#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/repository/CRepositoryLocalStorageManager.h"
#include "session/repository/CRepositoryTransient.h"
#include "tests/support/OmbrixFileSizeLimit.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "tests/repository/RepositoryTestSupport.h"

using namespace ombrix::repository;

namespace fs = std::filesystem;
using ombrix::test::FileBytes;
using ombrix::test::HeldIds;
using ombrix::test::MakeClassroom;
using ombrix::test::MakeUser;
using ombrix::test::WriteFile;

namespace {

using Classroom = std::shared_ptr<IOmbrixEntityClassroom>;

std::string JsonDocument(const std::string& id, const std::string& name)
{
    return R"({"classroom": {"id": ")" + id + R"(", "name": ")" + name +
           R"(", "domain": "d", "description": "x", "users": ""}})";
}

std::string XmlDocument(const std::string& id)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<classroom><id>" + id +
           "</id><name>n</name><domain>d</domain><description>x</description><users/></classroom>";
}

// Every file below a folder, relative to it.
std::set<std::string> FilesBelow(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.insert(fs::relative(entry.path(), folder).string());
        }
    }
    return files;
}

// A file-backed repository over a local and a global folder in a temporary
// folder; the global one exists only when a test makes it.
class LocalRepository : public ombrix::test::RepositoryFiles {
protected:
    fs::path Local() const { return Dir() / "local"; }
    fs::path Global() const { return Dir() / "global"; }
    static std::u16string Folder(const fs::path& path)
    {
        return ombrix::platform::base::Utf8ToUtf16(path.string() + "/");
    }

    bool Initialize(CRepositoryLocalStorageManager& repository, std::int32_t type)
    {
        return repository.InitializeStorage(Folder(Local()), Folder(Global()), type);
    }
    bool Initialize(std::int32_t type = eStorageJSON) { return Initialize(m_repository, type); }

    CRepositoryLocalStorageManager m_repository;
};

}  // namespace

TEST_F(LocalRepository, InitializationNeedsAFolderAndCreatesTheLocalOne)
{
    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(m_repository.InitializeStorage(u"", u"", 0));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::InitializeStorage - invalid parameters.", 3));

    EXPECT_FALSE(m_repository.Reload());
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::ListStorage - failed to list storage.", 3));

    log.Clear();
    EXPECT_FALSE(m_repository.InitializeStorage(u"", Folder(Global()), 0)) << "no folder can be made for an empty path";
    EXPECT_TRUE(log.HasPrefix("Exception caught: {CRepositoryLocalStorageManager", 3));

    CRepositoryLocalStorageManager nested;
    EXPECT_TRUE(nested.InitializeStorage(Folder(Local() / "a" / "b"), Folder(Global()), 0));
    EXPECT_TRUE(fs::is_directory(Local() / "a" / "b"));
    EXPECT_TRUE(HeldIds(nested).empty());
    EXPECT_FALSE(fs::exists(Global())) << "the global folder is never created";
}

TEST_F(LocalRepository, ListingTakesOnlyRegularFilesWithTheExactExtension)
{
    fs::create_directories(Local() / "A5.json");
    WriteFile(Local() / "A1.json", JsonDocument("A1", "n"));
    WriteFile(Local() / "A2.JSON", JsonDocument("A2", "n"));
    WriteFile(Local() / "._A3.json", JsonDocument("A3", "n"));
    WriteFile(Local() / "A4.xml", XmlDocument("A4"));
    WriteFile(Local() / "A5.json" / "A8.json", JsonDocument("A8", "n"));
    WriteFile(Local() / "A6.json.bak", JsonDocument("A6", "n"));
    WriteFile(Local() / "A7", JsonDocument("A7", "n"));
    fs::create_directories(Global());
    WriteFile(Global() / "G1.json", JsonDocument("G1", "n"));

    const struct {
        std::int32_t type;
        std::vector<std::string> ids;
    } cases[] = {
        {eStorageJSON, {"A1"}},
        {eStorageXML, {"A4"}},
        {2, {}},  // no format: the file without extension is listed and fails to read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ombrix::platform::logging::CLogCapture log;
        CRepositoryLocalStorageManager repository;
        EXPECT_TRUE(Initialize(repository, c.type));
        EXPECT_EQ(HeldIds(repository), c.ids);
        if (c.type == 2) {
            EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::ListStorage - failed to deserialize class from " +
                                    (Local() / "A7").string(),
                                2));
        }
    }
}

TEST_F(LocalRepository, ListingSkipsUnreadableDocumentsAndKeepsTheFirstOfTwoIds)
{
    fs::create_directories(Local());
    WriteFile(Local() / "bad.json",
              R"({"classroom": {"id": "B1", "name": "n", "description": "x"}})");  // no domain
    WriteFile(Local() / "broken.json", "{ not json");
    WriteFile(Local() / "evil.json", JsonDocument("../x", "n"));
    WriteFile(Local() / "f1.json", JsonDocument("C1", "first"));
    WriteFile(Local() / "f2.json", JsonDocument("C1", "second"));

    ombrix::platform::logging::CLogCapture log;
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(HeldIds(m_repository), std::vector<std::string>{"C1"});
    const std::string failed = "CRepositoryLocalStorageManager::ListStorage - failed to deserialize class from ";
    EXPECT_TRUE(log.Has(failed + (Local() / "bad.json").string(), 2));
    EXPECT_TRUE(log.Has(failed + (Local() / "broken.json").string(), 2));
    EXPECT_TRUE(log.Has(failed + (Local() / "evil.json").string(), 2));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::AddToStorage - classroom allready added.", 0));
    Classroom held;
    ASSERT_TRUE(m_repository.GetClassroom("C1", held));
    EXPECT_TRUE(held->GetName() == u"first");

    // Reload adds only new ids; the held object stays as it is.
    held->SetName(u"changed in memory");
    WriteFile(Local() / "f3.json", JsonDocument("C3", "third"));
    EXPECT_TRUE(m_repository.Reload());
    EXPECT_EQ(HeldIds(m_repository), (std::vector<std::string>{"C1", "C3"}));
    EXPECT_TRUE(held->GetName() == u"changed in memory");
}

TEST_F(LocalRepository, DocumentsRoundTripThroughFilesInBothFormats)
{
    for (const std::int32_t type : {eStorageJSON, eStorageXML}) {
        SCOPED_TRACE(type);
        fs::remove_all(Local());
        CRepositoryLocalStorageManager writer;
        ASSERT_TRUE(Initialize(writer, type));
        const auto classroom = MakeClassroom("C1");
        classroom->AddUser(MakeUser("U1", u"Nick"));
        auto guest = MakeUser("U2", u"guest");
        guest->SetRegistered(false);
        classroom->AddUser(guest);
        ASSERT_TRUE(writer.AddClassroom(classroom));
        const fs::path file = Local() / (type == eStorageJSON ? "C1.json" : "C1.xml");
        ASSERT_TRUE(fs::exists(file));

        CRepositoryLocalStorageManager reader;
        ASSERT_TRUE(Initialize(reader, type));
        Classroom read;
        ASSERT_TRUE(reader.GetClassroom("C1", read));
        EXPECT_EQ(read->GetRepositoryKind(), 0);
        EXPECT_TRUE(read->GetName() == classroom->GetName());
        EXPECT_TRUE(read->GetPassword() == classroom->GetPassword());
        OmbrixUserList users;
        read->GetUsers(eUserFilterAll, users);
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users.front()->GetId(), "U1");
        EXPECT_TRUE(users.front()->GetNickname() == u"Nick");
        EXPECT_TRUE(users.front()->IsRegistered());

        const std::string bytes = FileBytes(file);
        EXPECT_EQ(bytes.find("s3cr"), std::string::npos) << "the password never reaches the file";
        EXPECT_EQ(bytes.find(ombrix::platform::base::Utf16ToUtf8(classroom->GetPassword())), std::string::npos);
    }
    const fs::path key = Dir() / "keys-user" / "data-protection.key";
    ASSERT_TRUE(fs::exists(key));
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LocalRepository, AddUpdateAndRemoveKeepTheBackupInStep)
{
    ASSERT_TRUE(Initialize());
    const auto classroom = MakeClassroom("C1");
    ASSERT_TRUE(m_repository.AddClassroom(classroom));
    const fs::path file = Local() / "C1.json";
    const fs::path backup = Local() / "C1.json.bak";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(backup)) << "adding makes no backup";
    const std::string first = FileBytes(file);

    classroom->SetName(u"renamed");
    ASSERT_TRUE(m_repository.UpdateClassroom(classroom));
    EXPECT_EQ(FileBytes(backup), first) << "the backup holds the previous content";
    EXPECT_NE(FileBytes(file).find("renamed"), std::string::npos);

    // What is written is the held object, whatever object names the id.
    const auto other = MakeClassroom("C1");
    other->SetName(u"not held");
    ASSERT_TRUE(m_repository.UpdateClassroom(other));
    EXPECT_EQ(FileBytes(file).find("not held"), std::string::npos);

    EXPECT_TRUE(m_repository.RemoveClassroom("C1"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(HeldIds(m_repository).empty());

    ombrix::platform::logging::CLogCapture log;
    ASSERT_TRUE(m_repository.AddClassroom(MakeClassroom("C2")));
    fs::remove(Local() / "C2.json");
    EXPECT_TRUE(m_repository.RemoveClassroom("C2")) << "a file already gone is not an error";
    EXPECT_FALSE(m_repository.RemoveClassroom("C2"));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::RemoveFromStorage - classroom not found.", 2));
    EXPECT_FALSE(m_repository.UpdateClassroom(MakeClassroom("C2")));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::UpdateStorage - classroom not found.", 2));
}

// A surrogate without its partner has no UTF-8 form: such a classroom would
// be written with an empty text, so it is refused, and a held one that takes
// such a text keeps the file it had.
TEST_F(LocalRepository, TextWithALoneSurrogateIsRefusedAndWritesNothing)
{
    ASSERT_TRUE(Initialize());
    const auto held = MakeClassroom("C0");
    ASSERT_TRUE(m_repository.AddClassroom(held));
    const std::string heldFile = FileBytes(Local() / "C0.json");

    using Setter = void (IOmbrixEntityClassroom::*)(const ombrix::wstring&);
    const struct {
        const char* what;
        Setter set;
        ombrix::wstring text;
    } cases[] = {
        {"a name with a lone high surrogate", &IOmbrixEntityClassroom::SetName, u"Class \xD83D"},
        {"a name with a lone low surrogate", &IOmbrixEntityClassroom::SetName, ombrix::wstring(1, u'\xDE00') + u"B"},
        {"a name with the pair reversed", &IOmbrixEntityClassroom::SetName, u"\xDE00\xD83D"},
        {"a domain with a lone surrogate", &IOmbrixEntityClassroom::SetDomain, u"d\xDBFF."},
        {"a description with a lone surrogate", &IOmbrixEntityClassroom::SetDescription, u"\xDC00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ombrix::platform::logging::CLogCapture log;
        const auto classroom = MakeClassroom("C1");
        ((*classroom).*(c.set))(c.text);
        EXPECT_FALSE(m_repository.AddClassroom(classroom));
        EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::AddClassroom - refused classroom text.", 3));
        EXPECT_EQ(HeldIds(m_repository), std::vector<std::string>{"C0"});
        EXPECT_FALSE(fs::exists(Local() / "C1.json"));

        const auto before = held->GetName();
        ((*held).*(c.set))(c.text);
        EXPECT_FALSE(m_repository.UpdateClassroom(held));
        EXPECT_EQ(FileBytes(Local() / "C0.json"), heldFile) << "the file keeps what it had";
        held->SetName(before);
        held->SetDomain(u"school.example");
        held->SetDescription(u"Lab \u2603");
    }
    // A well-formed pair is a character like any other.
    const auto paired = MakeClassroom("C2");
    paired->SetName(u"Class \xD83D\xDE00");
    ASSERT_TRUE(m_repository.AddClassroom(paired));
    EXPECT_NE(FileBytes(Local() / "C2.json").find("Class \xF0\x9F\x98\x80"), std::string::npos);
}

TEST_F(LocalRepository, AFileThatCannotBeRemovedKeepsTheEntry)
{
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(m_repository.AddClassroom(MakeClassroom("C1")));
    fs::remove(Local() / "C1.json");
    fs::create_directories(Local() / "C1.json" / "inside");

    EXPECT_FALSE(m_repository.RemoveClassroom("C1"));
    EXPECT_EQ(HeldIds(m_repository), std::vector<std::string>{"C1"});
}

TEST_F(LocalRepository, GlobalClassroomsLiveInTheGlobalFolderOnly)
{
    ASSERT_TRUE(Initialize());
    const auto global = MakeClassroom("G1");
    global->SetGlobal(true);
    EXPECT_FALSE(m_repository.AddClassroom(global)) << "the global folder does not exist and is not made";
    EXPECT_FALSE(fs::exists(Global()));
    EXPECT_EQ(HeldIds(m_repository), std::vector<std::string>{"G1"}) << "kept although not written";

    fs::create_directories(Global());
    ASSERT_TRUE(m_repository.UpdateClassroom(global));
    EXPECT_TRUE(fs::exists(Global() / "G1.json"));
    EXPECT_TRUE(fs::exists(Dir() / "keys-machine" / "data-protection.key")) << "sealed under the machine's key";

    CRepositoryLocalStorageManager reader;
    ASSERT_TRUE(Initialize(reader, eStorageJSON));
    EXPECT_TRUE(HeldIds(reader).empty()) << "the global folder is not listed";

    // The flag changes after writing: the next write goes to the other folder
    // and the old file stays.
    global->SetGlobal(false);
    ASSERT_TRUE(m_repository.UpdateClassroom(global));
    EXPECT_TRUE(fs::exists(Local() / "G1.json"));
    EXPECT_TRUE(fs::exists(Global() / "G1.json"));
    EXPECT_TRUE(m_repository.RemoveClassroom("G1"));
    EXPECT_FALSE(fs::exists(Local() / "G1.json"));
    EXPECT_TRUE(fs::exists(Global() / "G1.json"));
}

TEST_F(LocalRepository, ConnectionAndLookUpsFollowTheirOwnRules)
{
    ASSERT_TRUE(Initialize());
    const auto classroom = MakeClassroom("C1");
    classroom->SetConnected(true);
    ASSERT_TRUE(m_repository.AddClassroom(classroom));
    Classroom out;
    EXPECT_FALSE(m_repository.GetConnectedClassroom(out));
    EXPECT_FALSE(out);

    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(m_repository.GetClassroom("C9", out));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::GetClassroom - class with ID C9 was not found.", 2));
    OmbrixClassroomList listed;
    EXPECT_TRUE(m_repository.GetClassrooms(eFilterOpenEnrollment, listed));
    EXPECT_EQ(listed.size(), 1u);
    listed.clear();
    EXPECT_TRUE(m_repository.GetClassrooms(eFilterNotConnected, listed));
    EXPECT_TRUE(listed.empty());

    const auto transient = std::make_shared<CRepositoryClassroomTransient>();
    transient->SetId("T1");
    EXPECT_FALSE(m_repository.AddClassroom(transient));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::Serialize - object is not serializable.", 3));
}

// The refusals both repositories share carry this repository's name, and
// touch neither the map nor the folder.
TEST_F(LocalRepository, EmptyArgumentsAreRefusedUnderThisRepositorysName)
{
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(m_repository.AddClassroom(MakeClassroom("C1")));
    ombrix::platform::logging::CLogCapture log;
    Classroom out;
    EXPECT_FALSE(m_repository.AddClassroom(nullptr));
    EXPECT_FALSE(m_repository.RemoveClassroom(Classroom()));
    EXPECT_FALSE(m_repository.GetClassroom("", out));
    EXPECT_FALSE(out);
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::AddClassroom - invalid parameter type.", 3));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::RemoveClassroom - invalid parameter.", 3));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::GetClassroom - invalid GUID parameter.", 3));
    EXPECT_EQ(HeldIds(m_repository), std::vector<std::string>{"C1"});
    EXPECT_EQ(FilesBelow(Local()), std::set<std::string>{"C1.json"});
}

TEST_F(LocalRepository, AStorageTypeWithoutFormatKeepsButDoesNotWrite)
{
    ASSERT_TRUE(Initialize(2));
    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(m_repository.AddClassroom(MakeClassroom("C1")));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::Serialize - can't handle specified storage type.", 3));
    EXPECT_EQ(HeldIds(m_repository), std::vector<std::string>{"C1"});
    EXPECT_FALSE(fs::exists(Local() / "C1"));
}

TEST_F(LocalRepository, IdsThatAreNotFileNamesTouchNoFile)
{
    ASSERT_TRUE(Initialize());
    const auto held = MakeClassroom("C1");
    ASSERT_TRUE(m_repository.AddClassroom(held));
    const auto before = FilesBelow(Dir());

    ombrix::platform::logging::CLogCapture log;
    const std::vector<std::string> refused = {"../x", "a.b", "<u>", "a/b", "..", std::string(65, 'a')};
    for (const auto& id : refused) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(m_repository.AddClassroom(MakeClassroom(id)));
        EXPECT_FALSE(m_repository.RemoveClassroom(id));
        EXPECT_FALSE(m_repository.UpdateClassroom(MakeClassroom(id)));
    }
    EXPECT_EQ(log.Count("CRepositoryLocalStorageManager::AddToStorage - refused classroom id.", 3), 6u);
    EXPECT_EQ(log.Count("CRepositoryLocalStorageManager::RemoveFromStorage - refused classroom id.", 3), 6u);
    EXPECT_EQ(log.Count("CRepositoryLocalStorageManager::UpdateStorage - refused classroom id.", 3), 6u);
    EXPECT_EQ(HeldIds(m_repository), std::vector<std::string>{"C1"});

    // A held classroom whose id is changed to a path is not written there.
    held->SetId("../../escaped");
    EXPECT_FALSE(m_repository.UpdateClassroom(MakeClassroom("C1")));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::GetStoragePath - refused classroom id.", 3));
    EXPECT_EQ(FilesBelow(Dir()), before);
    EXPECT_FALSE(fs::exists(Dir().parent_path() / "escaped.json"));
    EXPECT_TRUE(m_repository.AddClassroom(MakeClassroom(std::string(64, 'a')))) << "64 characters are allowed";
}

TEST_F(LocalRepository, AFailedWriteLeavesThePreviousFileWhole)
{
    ASSERT_TRUE(Initialize());
    const auto classroom = MakeClassroom("C1");
    ASSERT_TRUE(m_repository.AddClassroom(classroom));
    const fs::path file = Local() / "C1.json";
    const std::string previous = FileBytes(file);

    // As on a full disk: files may not grow past a few bytes.
    classroom->SetDescription(std::u16string(4000, u'x'));
    const bool updated =
        ombrix::test::RunWithFileSizeLimit(64, [&] { return m_repository.UpdateClassroom(classroom); });
    EXPECT_FALSE(updated);
    EXPECT_EQ(FileBytes(file), previous);
    for (const auto& name : FilesBelow(Local())) {
        EXPECT_TRUE(name == "C1.json" || name == "C1.json.bak") << "no temporary file left: " << name;
    }
}

TEST_F(LocalRepository, AReadOnlyFolderLeavesThePreviousFileWhole)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root; the file-size test covers the failed write";
    }
    ASSERT_TRUE(Initialize());
    const auto classroom = MakeClassroom("C1");
    ASSERT_TRUE(m_repository.AddClassroom(classroom));
    const std::string previous = FileBytes(Local() / "C1.json");
    fs::permissions(Local(), fs::perms::owner_read | fs::perms::owner_exec);

    ombrix::platform::logging::CLogCapture log;
    classroom->SetName(u"renamed");
    EXPECT_FALSE(m_repository.UpdateClassroom(classroom));
    EXPECT_TRUE(log.Has("CRepositoryLocalStorageManager::Serialize - failed to make a backup of the storage.", 2));
    EXPECT_EQ(FileBytes(Local() / "C1.json"), previous);
    fs::permissions(Local(), fs::perms::owner_all);
}

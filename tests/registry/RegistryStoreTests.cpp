/*
 * Exercises a registry kept as folders on disk: each key is a folder, and its values sit together
 * in one file named .values. The fixture points the two process-wide hive roots into a temporary
 * directory, and most tests write through Set, then check the result both through the registry
 * calls and by looking at the files directly. Calls return 0 or a specific error code, and the
 * tests tell those codes apart. The format test works on encoded bytes in memory, and the last
 * test covers how the roots are chosen when none is set.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/OmbrixRegistry.h"
#include "platform/registry/OmbrixRegistryFormat.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::platform::registry::Hive;

namespace fs = std::filesystem;
namespace reg = ombrix::platform::registry;
using reg::Hive;

namespace {

// Backslashes separate the levels, so this key becomes four nested folders below the hive root.
const std::string kKey = "Software\\Zuvid\\OmbrixStudent\\Settings";

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned ModeOf(const fs::path& path)
{
    // lstat describes a link itself and not its target. The zeroed structure makes a missing path
    // come out as mode 0, which matches none of the expected modes.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Both hives under a fresh folder, restored to their defaults afterwards.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing is created yet; the hive folders appear with the first successful write.
        reg::SetHiveRoot(Hive::eMachine, Machine().string());
        reg::SetHiveRoot(Hive::eUser, User().string());
    }
    void TearDown() override
    {
        reg::SetHiveRoot(Hive::eMachine, "");
        reg::SetHiveRoot(Hive::eUser, "");
    }

    fs::path Machine() const { return m_dir.Path() / "machine"; }
    fs::path User() const { return m_dir.Path() / "user"; }

    // Returns the registry's own code, 0 for success. The length comes from the string, so zero
    // bytes inside the data are passed on whole.
    static int Set(const std::string& key, const std::string& name, std::uint32_t type, const std::string& data,
                   Hive hive = Hive::eMachine)
    {
        return reg::SetValue(hive, key, name, type, data.data(), data.size());
    }

    // Built before SetUp and destroyed after TearDown, so the roots no longer point into the
    // folder when it is removed.
    ombrix::test::CTempDir m_dir{ombrix::test::MemoryTempBase()};
};

TEST_F(RegistryStore, ValuesKeepTheirTypeAndBytesInTheOrderFirstWritten)
{
    // The explicit length is needed because the literal contains zero bytes. Eight bytes are more
    // than a dword holds, and the store is expected to keep them without checking size against
    // type.
    const std::string longDword("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
    // Two UTF-16 little-endian letters without a terminator; the store must not add one.
    const std::string unterminated("F\0r\0", 4);
    // The four bytes are little-endian: 0x00011170, which is 70000.
    ASSERT_EQ(Set(kKey, "ConnectorPort", reg::kTypeDword, std::string("\x70\x11\x01\x00", 4)), 0);
    ASSERT_EQ(Set(kKey, "Wide", reg::kTypeDword, longDword), 0);
    ASSERT_EQ(Set(kKey, "Text", reg::kTypeString, unterminated), 0);
    // The empty name is a value like any other, and so is a value with no data.
    ASSERT_EQ(Set(kKey, "", reg::kTypeBinary, ""), 0);
    ASSERT_EQ(Set(kKey, "Odd", 0x1234, "?"), 0);
    // Rewriting keeps the first place and takes the new type and bytes.
    ASSERT_EQ(Set(kKey, "WIDE", reg::kTypeQword, "12345678"), 0);

    std::vector<reg::Value> values;
    ASSERT_EQ(reg::EnumValues(Hive::eMachine, kKey, values), 0);
    // Six writes leave five values, because the one to "WIDE" lands on "Wide".
    ASSERT_EQ(values.size(), 5u);
    // The second place still reads "Wide": rewriting changes type and data but keeps the spelling
    // first used.
    const std::vector<std::string> names = {"ConnectorPort", "Wide", "Text", "", "Odd"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(values[i].name, names[i]);
    }
    EXPECT_EQ(values[1].type, reg::kTypeQword);
    EXPECT_EQ(values[1].data, Bytes("12345678"));
    EXPECT_EQ(values[2].data, Bytes(unterminated)) << "text is stored exactly as given";
    EXPECT_EQ(values[4].type, 0x1234u);

    // Key and value names are found without regard to case.
    reg::Value value;
    ASSERT_EQ(reg::QueryValue(Hive::eMachine, "SOFTWARE\\zuvid\\ombrixstudent\\SETTINGS", "connectorport", value), 0);
    EXPECT_EQ(value.name, "ConnectorPort");
    EXPECT_EQ(value.data, Bytes(std::string("\x70\x11\x01\x00", 4)));
    // A missing value in an existing key and a missing key have different codes, so callers can
    // tell the two apart.
    EXPECT_EQ(reg::QueryValue(Hive::eMachine, kKey, "Missing", value), reg::kNoValue);
    EXPECT_EQ(reg::QueryValue(Hive::eMachine, kKey + "\\Missing", "Text", value), reg::kNoKey);
    EXPECT_EQ(reg::QueryValue(Hive::eUser, kKey, "Text", value), reg::kNoKey) << "the hives are apart";

    // A differently cased write goes to the same key, not to a second folder.
    ASSERT_EQ(Set("software\\ZUVID\\OmbrixStudent\\settings", "Late", reg::kTypeDword, "abcd"), 0);
    // Settings is the one entry expected here; a second folder in other case would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(Machine() / "Software" / "Zuvid" / "OmbrixStudent"),
                            fs::directory_iterator()),
              1);
    std::vector<std::string> subkeys;
    ASSERT_EQ(reg::EnumSubkeys(Hive::eMachine, "Software\\Zuvid", subkeys), 0);
    EXPECT_EQ(subkeys, std::vector<std::string>{"OmbrixStudent"});
}

TEST_F(RegistryStore, KeyNamesThatCouldLeaveTheHiveAreRefused)
{
    // Each entry breaks one naming rule: parent or current folder, slash, embedded zero, empty
    // part at either end or in the middle, leading dot, or length. 256 characters is one more than
    // the 255 that common Linux file systems allow in a name.
    const std::string cases[] = {
        "..",
        "Software\\..\\..\\escape",
        "Software/../../escape",
        std::string("Soft\0ware", 9),
        ".",
        "",  // only the root itself: refused for deletion below
        "\\Software",
        "Software\\",
        "Software\\\\Zuvid",
        ".hidden",
        std::string(256, 'k'),
    };
    for (const auto& key : cases) {
        SCOPED_TRACE(key);
        // The empty key is tried for deletion only, where it would mean the whole hive.
        if (!key.empty()) {
            EXPECT_EQ(Set(key, "v", reg::kTypeDword, "abcd"), reg::kBadName);
            reg::Value value;
            EXPECT_EQ(reg::QueryValue(Hive::eMachine, key, "v", value), reg::kBadName);
        }
        EXPECT_EQ(reg::DeleteKey(Hive::eMachine, key), reg::kBadName);
    }
    EXPECT_EQ(Set("Software", std::string("v\0w", 3), reg::kTypeDword, "abcd"), reg::kBadName);
    // Even the hive folder and its lock file are absent, so names are checked before anything is
    // made on disk.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()), 0)
        << "nothing was created anywhere";
}

TEST_F(RegistryStore, NoSymbolicLinkInsideTheHiveIsFollowed)
{
    // Another hive's key, reachable only through links planted in this one.
    const fs::path outside = m_dir.Path() / "outside";
    // The user hive is moved outside the machine hive just to have a real key there as the links'
    // target. TearDown resets the root.
    reg::SetHiveRoot(Hive::eUser, outside.string());
    ASSERT_EQ(Set("Target", "Secret", reg::kTypeDword, "abcd", Hive::eUser), 0);
    const std::string before = Contents(outside / "Target" / ".values");

    ASSERT_EQ(Set("Real", "v", reg::kTypeDword, "abcd"), 0);
    fs::create_symlink(outside / "Target", Machine() / "Linked");
    // The link is made under a spare name and renamed into place once the real file is gone, so
    // "Real" ends up as a true folder whose .values is a link.
    fs::create_symlink(outside / "Target" / ".values", Machine() / "Real" / ".values.link");
    fs::remove(Machine() / "Real" / ".values");
    fs::rename(Machine() / "Real" / ".values.link", Machine() / "Real" / ".values");

    reg::Value value;
    std::vector<reg::Value> values;
    // The exact spelling names the link itself and is reported as such. In other case the name has
    // to be searched for, and that search passes links over.
    EXPECT_EQ(reg::QueryValue(Hive::eMachine, "Linked", "Secret", value), reg::kLink);
    EXPECT_EQ(reg::QueryValue(Hive::eMachine, "linked", "Secret", value), reg::kNoKey) << "a link is no key";
    EXPECT_EQ(Set("Linked", "Secret", reg::kTypeDword, "EVIL"), reg::kLink);
    EXPECT_EQ(reg::EnumValues(Hive::eMachine, "Real", values), reg::kLink);
    EXPECT_EQ(Set("Real", "Secret", reg::kTypeDword, "EVIL"), reg::kLink);
    // Deleting must not reach through the link either; the check at the end shows the target
    // folder still standing.
    EXPECT_EQ(reg::DeleteKey(Hive::eMachine, "Linked"), reg::kLink);
    EXPECT_EQ(Contents(outside / "Target" / ".values"), before);
    EXPECT_TRUE(fs::exists(outside / "Target"));
}

TEST_F(RegistryStore, DeletingRemovesAValueOrAKeyWithEverythingBelowIt)
{
    ASSERT_EQ(Set(kKey, "A", reg::kTypeDword, "aaaa"), 0);
    ASSERT_EQ(Set(kKey, "B", reg::kTypeDword, "bbbb"), 0);
    ASSERT_EQ(Set(kKey + "\\Deeper\\Still", "C", reg::kTypeDword, "cccc"), 0);

    EXPECT_EQ(reg::DeleteValue(Hive::eMachine, kKey, "a"), 0);
    // The second attempt fails with the code for a missing value, which shows that the first one
    // removed "A" although it was asked for "a".
    EXPECT_EQ(reg::DeleteValue(Hive::eMachine, kKey, "a"), reg::kNoValue);
    std::vector<reg::Value> values;
    ASSERT_EQ(reg::EnumValues(Hive::eMachine, kKey, values), 0);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "B");

    // Takes Zuvid and all below it, including Deeper and Still, and leaves the parent Software in
    // place.
    EXPECT_EQ(reg::DeleteKey(Hive::eMachine, "software\\zuvid"), 0);
    EXPECT_EQ(reg::EnumValues(Hive::eMachine, kKey, values), reg::kNoKey);
    EXPECT_EQ(reg::DeleteKey(Hive::eMachine, "Software\\Zuvid"), reg::kNoKey);
    std::vector<std::string> left;
    // Listing the folder directly would also reveal leftovers that the registry calls might not
    // report.
    for (const auto& entry : fs::directory_iterator(Machine() / "Software")) {
        left.push_back(entry.path().filename().string());
    }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(left.empty()) << left.front();

    // An empty key stays a key.
    EXPECT_EQ(reg::CreateKey(Hive::eMachine, "Software\\Empty"), 0);
    EXPECT_EQ(reg::EnumValues(Hive::eMachine, "Software\\Empty", values), 0);
    EXPECT_TRUE(values.empty());
}

TEST_F(RegistryStore, ADamagedValuesFileIsNeitherReadNorOverwritten)
{
    ASSERT_EQ(Set(kKey, "A", reg::kTypeDword, "aaaa"), 0);
    const fs::path file = Machine() / "Software" / "Zuvid" / "OmbrixStudent" / "Settings" / ".values";
    // Taken before any damage, so that every case starts from the same valid file.
    const std::string whole = Contents(file);
    const std::string damaged[] = {
        whole.substr(0, whole.size() - 1),           // cut short
        "not a values file at all",                  // another format
        whole + std::string("\x05\x00\x00\x00", 4),  // a record that stops after its length
    };
    for (const auto& bytes : damaged) {
        // The temporary stream closes at the end of the statement, which puts the bytes on disk
        // before the query reads them.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        reg::Value value;
        EXPECT_EQ(reg::QueryValue(Hive::eMachine, kKey, "A", value), reg::kCorrupt);
        // A write has to read the existing values first, so it fails as well and leaves the
        // damaged file for someone to look at.
        EXPECT_EQ(Set(kKey, "B", reg::kTypeDword, "bbbb"), reg::kCorrupt);
        EXPECT_EQ(Contents(file), bytes);
    }
}

TEST(RegistryFormat, OnlyAWholeFileDecodes)
{
    // The middle value has neither name nor data, which makes it the smallest possible record.
    std::vector<reg::Value> values = {
        {"A", reg::kTypeDword, {1, 2, 3, 4}}, {"", reg::kTypeBinary, {}}, {"Name", reg::kTypeString, {'x', 0, 0, 0}}};
    const std::string bytes = reg::EncodeValues(values);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::vector<reg::Value> decoded;
    ASSERT_TRUE(reg::DecodeValues(data, bytes.size(), decoded));
    ASSERT_EQ(decoded.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(decoded[i].name, values[i].name);
        EXPECT_EQ(decoded[i].type, values[i].type);
        EXPECT_EQ(decoded[i].data, values[i].data);
    }
    // Cut anywhere but at a record's end, the file is refused.
    const std::size_t recordEnds[] = {8, 8 + 4 + 1 + 8 + 4, 8 + 4 + 1 + 8 + 4 + 4 + 8};
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const bool atRecordEnd = std::find(std::begin(recordEnds), std::end(recordEnds), cut) != std::end(recordEnds);
        EXPECT_EQ(reg::DecodeValues(data, cut, decoded), atRecordEnd) << "cut at " << cut;
    }
    // A length that claims more than the limits is refused before any allocation.
    std::string huge = bytes.substr(0, 8) + std::string("\xff\xff\xff\x7f", 4);
    EXPECT_FALSE(reg::DecodeValues(reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size(), decoded));
}

TEST_F(RegistryStore, FilesArePrivateInTheUserHiveAndReadableInTheMachineHive)
{
    // With the mask at zero the modes on disk are exactly those the store asked for; a usual mask
    // of 022 would make a careless 0666 look like 0644.
    const mode_t oldMask = ::umask(0);
    ASSERT_EQ(Set(kKey, "A", reg::kTypeDword, "aaaa", Hive::eMachine), 0);
    ASSERT_EQ(Set(kKey, "A", reg::kTypeDword, "aaaa", Hive::eUser), 0);
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(Machine() / "Software"), 0755u);
    EXPECT_EQ(ModeOf(Machine() / "Software" / "Zuvid" / "OmbrixStudent" / "Settings" / ".values"), 0644u);
    EXPECT_EQ(ModeOf(Machine() / ".lock"), 0600u) << "nobody else can hold the writers up";
    EXPECT_EQ(ModeOf(User() / "Software"), 0700u);
    EXPECT_EQ(ModeOf(User() / "Software" / "Zuvid" / "OmbrixStudent" / "Settings" / ".values"), 0600u);
}

TEST_F(RegistryStore, TwoProcessesWritingOneKeyLoseNoWrite)
{
    constexpr int kWrites = 500;
    // Runs in the child. Its result becomes the exit status, since a failed check there would not
    // reach the parent's test report.
    auto writer = [](char tag) {
        for (int i = 0; i < kWrites; ++i) {
            // Name and data are the same text, such as "a0" or "b499", so every stored value can
            // be checked on its own.
            const std::string data = std::string(1, tag) + std::to_string(i);
            if (reg::SetValue(Hive::eMachine, kKey, data, reg::kTypeString, data.data(), data.size()) != 0) {
                return 1;
            }
        }
        return 0;
    };
    pid_t children[2];
    const char tags[2] = {'a', 'b'};
    for (int c = 0; c < 2; ++c) {
        // The children inherit the hive roots that SetUp put in place. They leave through _exit,
        // which runs no destructors, so the temporary folder stays for the parent.
        children[c] = ::fork();
        if (children[c] == 0) {
            ::_exit(writer(tags[c]));
        }
        ASSERT_GT(children[c], 0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<reg::Value> values;
    ASSERT_EQ(reg::EnumValues(Hive::eMachine, kKey, values), 0);
    // Both writers change the same values file, so if one overwrote the other's update fewer than
    // 1000 values would remain.
    ASSERT_EQ(values.size(), 2u * kWrites);
    int seen[2] = {0, 0};
    for (const auto& v : values) {
        EXPECT_EQ(std::string(v.data.begin(), v.data.end()), v.name);
        const int c = v.name[0] == 'a' ? 0 : 1;
        // The two writers may interleave in any way, but each counter must meet its own numbers in
        // rising order from 0.
        EXPECT_EQ(v.name, std::string(1, tags[c]) + std::to_string(seen[c]++)) << "each writer's order is kept";
    }
}

// The hive roots come from the environment when no test set them.
TEST(RegistryRoots, TheUserHiveFollowsTheXdgConfigFolder)
{
    struct Case {
        const char* name;
        const char* xdg;       // nullptr: unset
        const char* userHive;  // nullptr: unset
        // A string of its own because some of the paths are joined from HOME at run time; the
        // other members point to literals.
        std::string expected;
    };
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "/cfg", nullptr, "/cfg/ombrix/registry"},
        {"a relative XDG_CONFIG_HOME is ignored", "relative", nullptr, home + "/.config/ombrix/registry"},
        {"no XDG_CONFIG_HOME", nullptr, nullptr, home + "/.config/ombrix/registry"},
        {"OMBRIX_USER_HIVE first", "/cfg", "/elsewhere", "/elsewhere"},
    };
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedXdg != nullptr ? savedXdg : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.xdg != nullptr ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        // Every case sets or removes both variables, so none depends on what the one before it
        // left behind.
        c.userHive != nullptr ? ::setenv("OMBRIX_USER_HIVE", c.userHive, 1) : ::unsetenv("OMBRIX_USER_HIVE");
        if (!home.empty() || c.expected.front() == '/') {
            EXPECT_EQ(reg::HiveRoot(Hive::eUser), c.expected);
        }
    }
    savedXdg != nullptr ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("OMBRIX_USER_HIVE");
    ::setenv("OMBRIX_MACHINE_HIVE", "/machine", 1);
    // Three steps for the machine hive: the variable, then the built-in path once it is unset,
    // then a root set by code.
    EXPECT_EQ(reg::HiveRoot(Hive::eMachine), "/machine");
    ::unsetenv("OMBRIX_MACHINE_HIVE");
    EXPECT_EQ(reg::HiveRoot(Hive::eMachine), "/var/lib/ombrix/registry");
    reg::SetHiveRoot(Hive::eMachine, "/set/by/test");
    EXPECT_EQ(reg::HiveRoot(Hive::eMachine), "/set/by/test");
    // No fixture cleans up here, so the root goes back to its default by hand.
    reg::SetHiveRoot(Hive::eMachine, "");
}

}  // namespace

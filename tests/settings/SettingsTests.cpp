/*
 * Runs the student and teacher settings classes against registry hives kept as files in a
 * temporary folder, with a separate tool process as the other party. The fixture points this
 * process at the two hive folders and passes the same paths to the tool through its environment,
 * so both sides work on one set of files. A test seeds values through the tool and reads them with
 * a getter, or calls a setter and looks at what the tool prints. Seeding has to come before the
 * read it serves, and values stay in the hives until the test ends, so the order of steps within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "settings/CStudentRegSettings.h"
#include "settings/CTeacherRegSettings.h"
#include "tests/support/OmbrixChildProcess.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/registry/OmbrixRegistry.h"
#include "tests/support/OmbrixRunAs.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::platform::logging::log_severity_level;
using ombrix::platform::logging::log_severity_trace;
using ombrix::settings::CStudentRegSettings;
using ombrix::settings::CTeacherRegSettings;

namespace fs = std::filesystem;
using ombrix::settings::StartupMode;

namespace {

// The paths name no hive. The same key can exist in both, and the hive is picked separately: by
// "machine" or "user" for the tool, by the constructor's flag for a settings object.
const std::string kStudentSettings = "Software\\Zuvid\\OmbrixStudent\\Settings";
const std::string kStudentLogger = "Software\\Zuvid\\OmbrixStudent\\Logger";
const std::string kFilteredPorts = "Software\\Zuvid\\OmbrixStudent\\WebFilter\\FilteredPorts";
const std::string kAllowedProcesses = "Software\\Zuvid\\OmbrixStudent\\WebFilter\\AllowedProcesses";
const std::string kTeacherSettings = "Software\\Zuvid\\OmbrixTeacher\\Settings";
const std::string kTeacherClassroom = "Software\\Zuvid\\OmbrixTeacher\\Classroom";

// Both hives in a fresh folder that other users may enter, shared with the
// settings tool that seeds and inspects them from its own process.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call replaces the folder's mode with 0755. Another user can then enter and reach the
        // hives below it, which the test that switches to an unprivileged user depends on, but
        // cannot create anything in it.
        fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eMachine, Machine().string());
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eUser, User().string());
    }
    void TearDown() override
    {
        // The roots are set for the whole process, not for this fixture object. They are changed
        // here, while m_dir still exists, so that no later code in the process keeps pointing at
        // this test's folder.
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eMachine, "");
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eUser, "");
    }

    // SetUp and Tool both take the paths from these two functions. If they differed, the tool
    // would seed one hive while the settings objects read another.
    fs::path Machine() const { return m_dir.Path() / "machine"; }
    fs::path User() const { return m_dir.Path() / "user"; }

    // Runs the tool with these arguments; its exit status, output in `output`.
    // The leak check at the end of each of the many short runs would double
    // their time; the tool's own tests keep it.
    int Tool(const std::vector<std::string>& args, std::string* output = nullptr) const
    {
        // The program's own path goes first, as argv[0], and the caller's arguments follow
        // unchanged as separate elements, so backslashes, percent signs and spaces in keys and
        // data need no quoting.
        std::vector<std::string> argv = {OMBRIX_REG_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        // Both roots are passed whichever hive the command names, since the choice is made by an
        // argument the tool reads itself.
        return ombrix::test::RunProgram(argv, output,
                                        {"OMBRIX_MACHINE_HIVE=" + Machine().string(),
                                         "OMBRIX_USER_HIVE=" + User().string(), "ASAN_OPTIONS=detect_leaks=0"});
    }

    // type "": no value (deleted when there was one). "hex:" data is stored
    // byte for byte.
    void Seed(const std::string& hive, const std::string& key, const std::string& name, const std::string& type,
              const std::string& data) const
    {
        // The exit status is dropped on purpose of the "missing" cases: the value may never have
        // existed, and a failed delete leaves the hive in the wanted state too.
        if (type.empty()) {
            Tool({"delete", hive, key, name});
            return;
        }
        std::vector<std::string> args = {"add", hive, key, name, type};
        // rfind with position 0 matches only at the start, so this is a prefix test. "hex:5000"
        // becomes the argument "5000" plus --hex and stores the two bytes 50 00, which lets a case
        // give a REG_DWORD a length that a plain number could not. "hex:" alone stores no bytes.
        if (data.rfind("hex:", 0) == 0) {
            args.push_back(data.substr(4));
            args.push_back("--hex");
        } else {
            args.push_back(data);
        }
        // A fatal assertion leaves only the function it stands in, so after a failure here the
        // calling test goes on with its next line. The message names the seed that failed.
        ASSERT_EQ(Tool(args), 0) << name << " " << type << " " << data;
    }

    // What the tool prints for a value, such as "REG_DWORD    0x40c".
    std::string Shown(const std::string& hive, const std::string& key, const std::string& name) const
    {
        std::string output;
        // A failed query gives "", which tests use to check that a value does not exist.
        if (Tool({"query", hive, key, name}, &output) != 0) {
            return "";
        }
        // Cuts the text between the name with its four spaces and the end of that line. With
        // "Language" found at 4 and the newline at 34, the result starts at 4 + 8 + 4 = 16 and is
        // 34 - 4 - 8 - 4 = 18 characters long: "REG_DWORD    0x40c". If the name is not found, the
        // whole output is returned, so the failed comparison shows what the tool said.
        const auto at = output.find(name + "    ");
        return at == std::string::npos
                   ? output
                   : output.substr(at + name.size() + 4, output.find('\n', at) - at - name.size() - 4);
    }

    // GoogleTest builds a new fixture object for each test, so each starts with its own folder and
    // sees no values from another test.
    ombrix::test::CTempDir m_dir{ombrix::test::MemoryTempBase()};
};

// Gives a test access to the building blocks.
class CExposedSettings : public CStudentRegSettings {
public:
    using CStudentRegSettings::CStudentRegSettings;
    using CStudentRegSettings::GetBinaryValue;
    using CStudentRegSettings::GetDWORDValue;
    using CStudentRegSettings::GetSettingsKey;
    using CStudentRegSettings::SetBinaryValue;
    using CStudentRegSettings::SetStringValue;
};

// One row of the getter table: the value to seed, then the getter to call and its result. Results
// are compared as text so that ports, flags, enums and strings fit in one table.
struct GetterCase {
    const char* what;
    std::string key;
    std::string name;
    std::string type;  // "": missing
    std::string data;
    std::function<std::string(const CStudentRegSettings&)> read;
    std::string expected;
};

// Each UTF-16 unit is narrowed to one char, so the result is right for ASCII only. Text such as
// "Zoë" is compared with a u"" literal instead.
std::string Text(const ombrix::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Flags and enum values convert to the parameter type as well, so a true flag appears in the
// tables as "1" and a false one as "0".
std::string Number(unsigned long long n)
{
    return std::to_string(n);
}

TEST_F(Settings, StudentGettersCheckTypeAndRangeAndFallBackToTheirDefaults)
{
    auto connector = [](const CStudentRegSettings& s) { return Number(s.GetConnectorPort()); };
    // Levels 0 and 4 come back as stored, while 5 and 4294967295 give 2, the same answer as for a
    // missing key.
    auto level = [](const CStudentRegSettings& s) { return Number(s.GetLoggingLevel()); };
    // Modes 1 and 2 are kept; 0 and 4, on either side of the range, both read as 3.
    auto mode = [](const CStudentRegSettings& s) { return Number(static_cast<unsigned>(s.GetStartupMode())); };
    auto language = [](const CStudentRegSettings& s) { return Text(s.GetLanguage()); };
    // A nonzero number counts as on, so 7 gives "1". A text "0" has the wrong type and leaves the
    // default, which is on.
    auto toasts = [](const CStudentRegSettings& s) { return Number(s.AreNotificationsEnabled()); };
    // The stored value has the opposite sense of the getter: AnalyticsDisabled = 1 gives "0", and
    // a missing or wrongly typed value gives "1".
    auto analytics = [](const CStudentRegSettings& s) { return Number(s.AreAnalyticsEnabled()); };
    // Stored text ends at its first NUL: 41 00, 42 00, 00 00, 43 00, 00 00 reads as "AB" and the C
    // is lost. The rows with three and five bytes, which are no whole number of UTF-16 units, read
    // as empty.
    auto nickname = [](const CStudentRegSettings& s) { return Text(s.GetNickname()); };
    const std::string S = kStudentSettings;
    // Ports and timeouts keep the low 16 bits of the stored number: 70000 - 65536 = 4464, 65617 -
    // 65536 = 81, 65566 - 65536 = 30. Numbers are stored low byte first, so the two bytes 50 00
    // are 0x0050 = 80. A REG_DWORD shorter than four bytes is accepted that way, but one of eight
    // bytes, or any other type, falls back to the default.
    const GetterCase cases[] = {
        {"port missing", S, "ConnectorPort", "", "", connector, "60000"},
        {"port as text", S, "ConnectorPort", "REG_SZ", "60123", connector, "60000"},
        {"port wraps to its low 16 bits", S, "ConnectorPort", "REG_DWORD", "70000", connector, "4464"},
        {"port 0 is kept", S, "ConnectorPort", "REG_DWORD", "0", connector, "0"},
        {"a 32-bit value of 8 bytes", S, "ConnectorPort", "REG_DWORD", "hex:3930000000000000", connector, "60000"},
        {"a 32-bit value of 2 bytes", S, "ConnectorPort", "REG_DWORD", "hex:5000", connector, "80"},
        {"a 64-bit value", S, "ConnectorPort", "REG_QWORD", "80", connector, "60000"},
        {"discovery port", S, "DiscoveryPort", "", "", [](auto& s) { return Number(s.GetDiscoveryPort()); }, "60001"},
        {"thumbnail port", S, "ThumbnailPort", "REG_DWORD", "65617",
         [](auto& s) { return Number(s.GetThumbnailPort()); }, "81"},
        {"file transfer port", S, "FileTransferPort", "", "", [](auto& s) { return Number(s.GetFileTransferPort()); },
         "60005"},
        {"no logger key", kStudentLogger, "SeverityLevel", "", "", level, "2"},
        {"level all ones", kStudentLogger, "SeverityLevel", "REG_DWORD", "4294967295", level, "2"},
        {"level 4", kStudentLogger, "SeverityLevel", "REG_DWORD", "4", level, "4"},
        {"level 5", kStudentLogger, "SeverityLevel", "REG_DWORD", "5", level, "2"},
        {"level 0", kStudentLogger, "SeverityLevel", "REG_DWORD", "0", level, "0"},
        {"startup mode 0", S, "StartupMode", "REG_DWORD", "0", mode, "3"},
        {"startup mode 4", S, "StartupMode", "REG_DWORD", "4", mode, "3"},
        {"startup mode 1", S, "StartupMode", "REG_DWORD", "1", mode, "1"},
        {"startup mode 2", S, "StartupMode", "REG_DWORD", "2", mode, "2"},
        {"language 2057", S, "Language", "REG_DWORD", "2057", language, "En"},
        {"language 1036", S, "Language", "REG_DWORD", "1036", language, "Fr"},
        {"language as text", S, "Language", "REG_SZ", "Fr", language, "En"},
        {"toasts as text say nothing", S, "ToastNotifications", "REG_SZ", "0", toasts, "1"},
        {"toasts 0", S, "ToastNotifications", "REG_DWORD", "0", toasts, "0"},
        {"toasts 7", S, "ToastNotifications", "REG_DWORD", "7", toasts, "1"},
        {"analytics missing", S, "AnalyticsDisabled", "", "", analytics, "1"},
        {"analytics disabled", S, "AnalyticsDisabled", "REG_DWORD", "1", analytics, "0"},
        {"analytics disabled as text", S, "AnalyticsDisabled", "REG_SZ", "1", analytics, "1"},
        {"rejoin wraps", S, "RejoinTimeout", "REG_DWORD", "65566", [](auto& s) { return Number(s.GetRejoinTimeout()); },
         "30"},
        {"no-internet rejoin missing", S, "RejoinNoInternetTimeout", "", "",
         [](auto& s) { return Number(s.GetRejoinNoInternetTimeout()); }, "600"},
        {"nickname unexpanded", S, "Nickname", "REG_EXPAND_SZ", "%USERNAME%-pc", nickname, "%USERNAME%-pc"},
        {"nickname up to its first NUL", S, "Nickname", "REG_SZ", "hex:41004200000043000000", nickname, "AB"},
        {"nickname without its NUL", S, "Nickname", "REG_SZ", "hex:410042", nickname, ""},
        {"nickname of odd length", S, "Nickname", "REG_SZ", "hex:4100000000", nickname, ""},
        {"nickname empty", S, "Nickname", "REG_SZ", "hex:", nickname, ""},
        {"nickname as a number", S, "Nickname", "REG_DWORD", "1", nickname, ""},
        {"address missing", S, "ServiceAddress", "", "", [](auto& s) { return Text(s.GetServicesAddress()); },
         OMBRIX_SERVICES_ADDRESS_FOR_TESTS},
        {"address stored", S, "ServiceAddress", "REG_SZ", "https://cloud.test",
         [](auto& s) { return Text(s.GetServicesAddress()); }, "https://cloud.test"},
    };
    // The flag true selects the machine hive, the one seeded below. One object serves the whole
    // table.
    const CStudentRegSettings machine(true);
    for (const auto& c : cases) {
        // The expectation below is the same line for every row, so the trace is what tells which
        // row failed.
        SCOPED_TRACE(c.what);
        // Rows are not isolated from each other: a value stays until a later row overwrites or
        // deletes it. That is why a "missing" row deletes, and why "no logger key" stands before
        // the rows that seed the logger key, as removing a value would not bring back the state
        // without a key.
        Seed("machine", c.key, c.name, c.type, c.data);
        // Read at the next call, with nothing cached from the previous case.
        EXPECT_EQ(c.read(machine), c.expected);
    }
}

// Each row checks three things: the setter reports success, the other process sees the expected
// type and number, and the getter turns that back into the expected result.
TEST_F(Settings, SettersWriteWhatTheOtherProcessReads)
{
    const CStudentRegSettings machine(true);
    // The closures capture the settings object themselves, so set and read take no arguments,
    // unlike the getter table's read.
    struct Case {
        const char* what;
        std::function<bool()> set;
        std::string key;
        std::string name;
        std::string shown;  // as the tool prints it
        std::function<std::string()> read;
        std::string expected;
    };
    // Stored and read values can differ, because numbers are checked on reading and not on
    // writing: level 9 is stored as 0x9 but read as 2, mode 7 is stored but read as 3. The
    // language match is exact, so "fr" is written as English, 0x409, and so is a null pointer.
    const Case cases[] = {
        {"French", [&] { return machine.SetLanguage(u"Fr"); }, kStudentSettings, "Language", "REG_DWORD    0x40c",
         [&] { return Text(machine.GetLanguage()); }, "Fr"},
        {"English", [&] { return machine.SetLanguage(u"En"); }, kStudentSettings, "Language", "REG_DWORD    0x409",
         [&] { return Text(machine.GetLanguage()); }, "En"},
        {"any other text is English", [&] { return machine.SetLanguage(u"fr"); }, kStudentSettings, "Language",
         "REG_DWORD    0x409", [&] { return Text(machine.GetLanguage()); }, "En"},
        {"no text is English", [&] { return machine.SetLanguage(nullptr); }, kStudentSettings, "Language",
         "REG_DWORD    0x409", [&] { return Text(machine.GetLanguage()); }, "En"},
        {"a level is written unchecked", [&] { return machine.SetLoggingLevel(static_cast<log_severity_level>(9)); },
         kStudentLogger, "SeverityLevel", "REG_DWORD    0x9", [&] { return Number(machine.GetLoggingLevel()); }, "2"},
        {"a mode is written unchecked", [&] { return machine.SetStartupMode(static_cast<StartupMode>(7)); },
         kStudentSettings, "StartupMode", "REG_DWORD    0x7",
         [&] { return Number(static_cast<unsigned>(machine.GetStartupMode())); }, "3"},
        {"mode once", [&] { return machine.SetStartupMode(StartupMode::Once); }, kStudentSettings, "StartupMode",
         "REG_DWORD    0x2", [&] { return Number(static_cast<unsigned>(machine.GetStartupMode())); }, "2"},
        {"client id", [&] { return machine.SetAnalyticsClientId(u"c1d"); }, kStudentSettings, "AnalyticsClientId",
         "REG_SZ    c1d", [&] { return Text(machine.GetAnalyticsClientId()); }, "c1d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // If a set failed, the hive could still hold the previous row's value and the checks below
        // would compare the wrong thing, so the test stops here.
        ASSERT_TRUE(c.set());
        EXPECT_EQ(Shown("machine", c.key, c.name), c.shown);
        EXPECT_EQ(c.read(), c.expected);
    }

    // The nickname lives in the user's hive: the machine hive does not see it.
    CStudentRegSettings user;
    ASSERT_TRUE(user.SetNickname(u"Zoë"));
    EXPECT_EQ(Shown("user", kStudentSettings, "Nickname"), "REG_SZ    Zoë");
    EXPECT_EQ(user.GetNickname(), u"Zoë");
    EXPECT_EQ(machine.GetNickname(), u"");
    // The change comes from the tool's process while the object is alive; the next read has to
    // return it, which a value cached by the setter would not.
    Seed("user", kStudentSettings, "Nickname", "REG_SZ", "Changed elsewhere");
    EXPECT_EQ(user.GetNickname(), u"Changed elsewhere");

    // Text goes in as UTF-16LE with its NUL, so the size checks can work.
    ASSERT_TRUE(user.SetNickname(u"ab"));
    EXPECT_EQ(Shown("user", kStudentSettings, "Nickname"), "REG_SZ    ab");
    ombrix::platform::registry::Value stored;
    // The tool's text does not show the terminator, so the raw bytes are fetched directly.
    // QueryValue returns 0 on success.
    ASSERT_EQ(ombrix::platform::registry::QueryValue(ombrix::platform::registry::Hive::eUser, kStudentSettings,
                                                     "Nickname", stored),
              0);
    // Two letters and the NUL are three UTF-16 units, six bytes, low byte first.
    EXPECT_EQ(stored.data, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 0, 0}));
}

TEST_F(Settings, WebFilterListsComeFromTheMachineHiveWhateverTheObjectsHive)
{
    // Of the five machine entries, "b" has the wrong type and "e" has eight bytes, so both are
    // left out. The port 80 is stored under two names and must appear twice: the list is not made
    // unique.
    Seed("machine", kFilteredPorts, "a", "REG_DWORD", "80");
    Seed("machine", kFilteredPorts, "b", "REG_SZ", "443");
    Seed("machine", kFilteredPorts, "c", "REG_DWORD", "8080");
    Seed("machine", kFilteredPorts, "d", "REG_DWORD", "80");
    Seed("machine", kFilteredPorts, "e", "REG_DWORD", "hex:5000000000000000");
    // Present only in the user's hive. If the list followed the object's own hive, 21 would be the
    // result.
    Seed("user", kFilteredPorts, "f", "REG_DWORD", "21");
    Seed("machine", kAllowedProcesses, "x", "REG_SZ", "/usr/bin/firefox");
    Seed("machine", kAllowedProcesses, "y", "REG_DWORD", "3");
    Seed("machine", kAllowedProcesses, "z", "REG_EXPAND_SZ", "%HOME%/bin/tool");
    // Seeded after "x" although "w" sorts before it. The expected list has this entry last, so the
    // order is that of writing, not of names.
    Seed("machine", kAllowedProcesses, "w", "REG_SZ", "/opt/ombrix/broker");

    // Capturing starts before the first read, so the later check for an empty log also covers the
    // entries that were skipped for their type or size: they are dropped without a message.
    ombrix::platform::logging::CLogCapture log;
    const CStudentRegSettings user(false);
    EXPECT_EQ(user.GetFilteredPorts(), (std::list<std::uint32_t>{80, 8080, 80}));
    EXPECT_EQ(user.GetAllowedProcesses(), (std::list<ombrix::wstring>{u"/usr/bin/firefox", u"/opt/ombrix/broker"}));

    // An empty key, a missing one: empty lists and nothing to say.
    ASSERT_EQ(Tool({"delete", "machine", kAllowedProcesses}), 0);
    ASSERT_EQ(Tool({"add", "machine", kAllowedProcesses}), 0);
    EXPECT_TRUE(user.GetAllowedProcesses().empty());
    ASSERT_EQ(Tool({"delete", "machine", kAllowedProcesses}), 0);
    EXPECT_TRUE(user.GetAllowedProcesses().empty());
    EXPECT_TRUE(log.Empty());

    // A key whose values cannot be read is a failure worth a line.
    const fs::path values =
        Machine() / "Software" / "Zuvid" / "OmbrixStudent" / "WebFilter" / "FilteredPorts" / ".values";
    // The values of a key are kept in a file named .values in the key's folder. The temporary
    // stream is destroyed at the end of this statement, so the damaged contents are written out
    // before the getter opens the file.
    std::ofstream(values, std::ios::binary | std::ios::trunc) << "damaged";
    EXPECT_TRUE(user.GetFilteredPorts().empty());
    EXPECT_TRUE(log.Has("CStudentRegSettings::GetFilteredPorts - failed RegQueryInfoKey", 3));
}

TEST_F(Settings, BuildingBlocksReportMissingKeysValuesAndSmallBuffers)
{
    // The derived class makes the inherited helpers callable from here, so they can be tested with
    // keys and buffers that the named getters do not offer.
    const CExposedSettings machine(true);
    const std::u16string key = machine.GetSettingsKey();
    ASSERT_EQ(key, u"Software\\Zuvid\\OmbrixStudent\\Settings");

    // A missing key leaves the number alone; a missing value clears it.
    std::uint32_t number = 77;
    // Nothing has been seeded yet, so the settings key itself does not exist and 77 must survive
    // the call.
    EXPECT_FALSE(machine.GetDWORDValue(key.c_str(), u"Anything", number));
    EXPECT_EQ(number, 77u);
    // Seeding Blob also creates the key. The same call as before now finds the key but not the
    // value, and number goes from 77 to 0; a caller that puts its default in beforehand loses it
    // in this case.
    Seed("machine", kStudentSettings, "Blob", "REG_BINARY", "00010203");
    EXPECT_FALSE(machine.GetDWORDValue(key.c_str(), u"Anything", number));
    EXPECT_EQ(number, 0u);
    EXPECT_FALSE(machine.GetDWORDValue(nullptr, u"Blob", number));

    ombrix::platform::logging::CLogCapture log;
    std::uint32_t size = 0;
    // A null buffer of size 0 asks for the length only and counts as success.
    EXPECT_TRUE(machine.GetBinaryValue(key.c_str(), u"Blob", nullptr, 0, &size));
    EXPECT_EQ(size, 4u);
    // With no place for the length either, the call still succeeds but leaves a message in the
    // log.
    EXPECT_TRUE(machine.GetBinaryValue(key.c_str(), u"Blob", nullptr, 0, nullptr));
    EXPECT_TRUE(log.Has("CCommonRegSettings::GetBinaryValue - null pnBytesRead parameter", 2));
    // One byte less than the four stored: the call has to fail and not hand over a part of the
    // data.
    std::uint8_t small[3] = {};
    EXPECT_FALSE(machine.GetBinaryValue(key.c_str(), u"Blob", small, sizeof small, &size));
    std::uint8_t exact[4] = {};
    // Cleared because the length query above already left 4 here; the check below must see a
    // number written by this call.
    size = 0;
    EXPECT_TRUE(machine.GetBinaryValue(key.c_str(), u"Blob", exact, sizeof exact, &size));
    EXPECT_EQ(size, 4u);
    // The last byte of 00 01 02 03 shows that the copy reached the end of the buffer.
    EXPECT_EQ(exact[3], 3);
    Seed("machine", kStudentSettings, "Number", "REG_DWORD", "1");
    // The type is checked even when only the length is asked for.
    EXPECT_FALSE(machine.GetBinaryValue(key.c_str(), u"Number", nullptr, 0, &size)) << "only binary values";

    const std::uint8_t bytes[] = {9, 8, 7};
    ASSERT_TRUE(machine.SetBinaryValue(key.c_str(), u"Written", bytes, sizeof bytes));
    EXPECT_EQ(Shown("machine", kStudentSettings, "Written"), "REG_BINARY    090807");
    // A null text is refused and creates no value, which the failed query below confirms.
    EXPECT_FALSE(machine.SetStringValue(key.c_str(), u"Null", nullptr));
    EXPECT_EQ(Shown("machine", kStudentSettings, "Null"), "");
}

TEST_F(Settings, TeacherValuesLiveUnderTheTeacherKeyAndTheClassroomKey)
{
    const CTeacherRegSettings machine(true);
    const CTeacherRegSettings user(false);
    // Calls the getter anew each time, so the checks below follow the seeds between them.
    auto slider = [&] { return machine.GetZoomSliderPosition(); };
    // 2 is returned as stored, while 3 and a missing value both give 1. The setter does not apply
    // this limit: 9 is stored as it is.
    Seed("machine", kTeacherSettings, "SliderPosition", "REG_DWORD", "2");
    EXPECT_EQ(slider(), 2u);
    Seed("machine", kTeacherSettings, "SliderPosition", "REG_DWORD", "3");
    EXPECT_EQ(slider(), 1u);
    Seed("machine", kTeacherSettings, "SliderPosition", "", "");
    EXPECT_EQ(slider(), 1u);
    ASSERT_TRUE(machine.SetZoomSliderPosition(9));
    EXPECT_EQ(Shown("machine", kTeacherSettings, "SliderPosition"), "REG_DWORD    0x9");

    // The largest 16-bit number has to survive both ways without turning negative or being cut.
    ASSERT_TRUE(machine.SetDismissTime(65535));
    EXPECT_EQ(Shown("machine", kTeacherSettings, "DismissTime"), "REG_DWORD    0xffff");
    EXPECT_EQ(machine.GetDismissTime(), 65535);
    EXPECT_EQ(machine.GetDemoPort(), 60003);
    EXPECT_TRUE(machine.IsThumbnailZoomEnabled());
    Seed("machine", kTeacherSettings, "ThumbnailZoom", "REG_DWORD", "0");
    EXPECT_FALSE(machine.IsThumbnailZoomEnabled());
    Seed("machine", kTeacherSettings, "ConnectorPort", "REG_DWORD", "61000");
    EXPECT_EQ(machine.GetConnectorPort(), 61000) << "the common values under the teacher's key";
    // The student object reads the same value name under its own key, where nothing is stored, and
    // so gets the default despite the teacher's 61000.
    EXPECT_EQ(CStudentRegSettings(true).GetConnectorPort(), 60000);

    EXPECT_FALSE(machine.SetDefaultClassroom(nullptr));
    EXPECT_NE(Tool({"query", "machine", kTeacherClassroom}), 0) << "nothing was written";
    // The two hives hold different texts under one key, so reading the wrong hive would show.
    // Unlike the web filter lists, the classroom follows the object's own hive.
    Seed("machine", kTeacherClassroom, "Default", "REG_SZ", "Machine room");
    Seed("user", kTeacherClassroom, "Default", "REG_SZ", "Room 5");
    EXPECT_EQ(user.GetDefaultClassroom(), u"Room 5");
    EXPECT_EQ(machine.GetDefaultClassroom(), u"Machine room");
}

// A listing of the hive, file by file with contents, to see that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    // A map orders its entries by path, so two snapshots compare equal whatever order the
    // directory is walked in. Added, removed and changed files all make a difference; modes and
    // times are not recorded.
    std::map<std::string, std::string> files;
    // The iterator throws if the root does not exist, so something must have been seeded before.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The stream is constructed for folders too, but it is read only for other entries; a
        // folder is recorded by the mark "<dir>".
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] =
            entry.is_directory() ? "<dir>" : std::string{std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

TEST_F(Settings, AnUnprivilegedUserCanReadButNotWriteTheMachineHive)
{
    if (!ombrix::test::IsRoot()) {
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    }
    // Both values differ from what the getters give when nothing can be read: French and not "En",
    // 3 and not 2. A hive closed to the other user would therefore not pass as a successful read.
    Seed("machine", kStudentSettings, "Language", "REG_DWORD", "1036");
    Seed("machine", kStudentLogger, "SeverityLevel", "REG_DWORD", "3");
    const auto before = Snapshot(Machine());

    // The callback makes no assertions of its own. It packs its findings into one string, which is
    // checked after the call returns.
    const auto answer = ombrix::test::RunAsUser(ombrix::test::kNobodyUser, ombrix::test::kNobodyGroup, [] {
        const CStudentRegSettings machine(true);
        // The string is the language, the level and a space, followed by one digit for each of the
        // five writes, 1 for success.
        std::string results = Text(machine.GetLanguage()) + Number(machine.GetLoggingLevel()) + " ";
        results += Number(machine.SetLoggingLevel(log_severity_trace));
        results += Number(machine.SetLanguage(u"En"));
        results += Number(machine.SetStartupMode(StartupMode::Never));
        results += Number(machine.SetAnalyticsClientId(u"x"));
        results += Number(CTeacherRegSettings(true).SetDismissTime(5));
        return results;
    });
    // Stops before the dereference below if the callback produced no answer.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "Fr3 00000") << "reads work, every write fails";
    // The setters' return values say only what they report. Comparing the files shows that a
    // failed write left nothing behind, neither a changed value nor an extra file.
    EXPECT_EQ(Snapshot(Machine()), before);
}

}  // namespace

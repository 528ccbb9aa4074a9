// The pupil program's parts: the data provider of this machine over hives of
// the test's own, the connectivity decision, and the JSON lines it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "student_app/COmbrixHeadlessEvents.h"
#include "student_app/COmbrixHeadlessStudent.h"
#include "student_app/COmbrixLineOutput.h"
#include "session/messages/COmbrixMessageDataContainer.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "pipes/CServerNamedPipe.h"
#include "student_app/CStudentSettings.h"
#include "pipes/IPipeMessageCallback.h"
#include "tests/common/FakeDiskInventory.h"
#include "platform/network/OmbrixConnectivity.h"
#include "student_app/OmbrixHeadlessCommands.h"
#include "session/messages/OmbrixImage.h"
#include "student_app/OmbrixJsonLine.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/registry/OmbrixRegistry.h"
#include "tests/support/OmbrixTempDir.h"
#include "student_app/OmbrixTrayWebOpener.h"
#include "common/OmbrixUtilsHelpers.h"
#include "tests/student_app/StudentBrokerRecorder.h"
#include "pipes/StudentPipeMessage.h"
#include "session/contracts/StudentEventData.h"

using ombrix::contracts::CBlankScreenData;
using ombrix::pipes::CServerNamedPipe;
using ombrix::student_app::CStudentSettings;
using ombrix::uikit::IOmbrixAppSettings;

using ombrix::control::CStudentSessionSettings;

using namespace ombrix::messages;

using ombrix::platform::system::kMediaFixedDisk;
using ombrix::student_app::CCommand;
using ombrix::student_app::CCommandLineReader;
using ombrix::student_app::CJsonLine;
using ombrix::student_app::COmbrixHeadlessEvents;
using ombrix::student_app::COmbrixLineOutput;
using ombrix::student_app::test::CBrokerRecorder;
using ombrix::test::CFakeDiskInventory;
using ombrix::test::Disk;

namespace {

namespace registry = ombrix::platform::registry;

// Shared by the helpers and tests below; the hive passed with it decides whether the machine's or
// the user's settings are meant.
const std::string kSettingsKey = "Software\\Zuvid\\OmbrixStudent\\Settings";

// Stores the value as four bytes, lowest first, whatever the byte order of the host: 61000 is
// 0xEE48 and is written as 48 EE 00 00. A failed assertion returns from this helper, while the
// calling test goes on.
void SetDword(registry::Hive hive, const std::string& name, std::uint32_t value)
{
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    ASSERT_EQ(registry::SetValue(hive, kSettingsKey, name, registry::kTypeDword, bytes, sizeof bytes), 0) << name;
}

// Points both registry hives at folders of a temporary directory, so the tests neither depend on
// the settings of the machine they run on nor change them.
class StudentSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry::SetHiveRoot(registry::Hive::eMachine, (m_dir.Path() / "machine").string());
        registry::SetHiveRoot(registry::Hive::eUser, (m_dir.Path() / "user").string());
    }
    void TearDown() override
    {
        // The hive roots are set through free functions and outlast the fixture, so they are set
        // again here; otherwise later tests would go on using this test's folders.
        registry::SetHiveRoot(registry::Hive::eMachine, "");
        registry::SetHiveRoot(registry::Hive::eUser, "");
    }

    // Each call builds a new settings object over the same hives. A value that a second object
    // returns must therefore have been stored, not just remembered by the first. Without disks
    // there is no serial number to make a device id from.
    std::shared_ptr<CStudentSettings> Make(std::vector<ombrix::platform::system::OmbrixDiskInfo> disks = {})
    {
        return std::make_shared<CStudentSettings>(std::make_shared<CFakeDiskInventory>(std::move(disks)));
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with a directory of
    // its own.
    ombrix::test::CTempDir m_dir;
};

TEST_F(StudentSettings, DefaultsWithoutSettings)
{
    // Nothing has been written to the hives yet, so every getter below has to fall back on its own
    // default.
    auto spSettings = Make();
    EXPECT_EQ(spSettings->GetConnectorPort(), 60000);
    EXPECT_EQ(spSettings->GetDiscoveryPort(), 60001);
    EXPECT_EQ(spSettings->GetThumbnailPort(), 60002);
    EXPECT_EQ(spSettings->GetFileTransferPort(), 60005);
    EXPECT_EQ(spSettings->GetRejoinTimeout(), 180);
    EXPECT_EQ(spSettings->GetRejoinNoInternetTimeout(), 600);
    EXPECT_EQ(spSettings->GetStartupMode(), 3);
    EXPECT_EQ(spSettings->GetAppType(), 1u);
    EXPECT_EQ(spSettings->GetDeviceName(), "Computer");
    EXPECT_EQ(spSettings->GetAppName(), "OmbrixStudent");
    EXPECT_EQ(spSettings->GetLanguage(), "En");
    EXPECT_TRUE(spSettings->AreAnalyticsEnabled());
    EXPECT_TRUE(spSettings->GetAuxiliaryText().empty());
    // Compared with the helper's result instead of a literal, as the name differs from one machine
    // to the next.
    EXPECT_EQ(spSettings->GetMachineName(), ombrix::common::GetMachineName());
    // Without a disk serial number there is no device id.
    EXPECT_TRUE(spSettings->GetMachineId().empty());
}

TEST_F(StudentSettings, SettingsAreReadAtEveryCall)
{
    auto spSettings = Make();
    // The values are written after the object was made. Had it read them in its constructor,
    // GetConnectorPort would still answer 60000 here.
    SetDword(registry::Hive::eMachine, "ConnectorPort", 61000);
    SetDword(registry::Hive::eMachine, "DiscoveryPort", 61001);
    SetDword(registry::Hive::eMachine, "RejoinTimeout", 5);
    EXPECT_EQ(spSettings->GetConnectorPort(), 61000);
    EXPECT_EQ(spSettings->GetDiscoveryPort(), 61001);
    EXPECT_EQ(spSettings->GetRejoinTimeout(), 5);
    // The nickname lives in the user's hive.
    EXPECT_TRUE(spSettings->GetNickname().empty());
    spSettings->SetNickname(u"Zo\u00e9");
    // Read back through a new object, which shows that the nickname reached the hive, its accented
    // letter included.
    EXPECT_EQ(Make()->GetNickname(), u"Zo\u00e9");
}

TEST_F(StudentSettings, TheDeviceIdIsTheHashOfTheDiskSerials)
{
    // The serial has a space on both sides here and none in the comparison below, yet both must
    // give the same id: the padding is dropped before hashing.
    auto spSettings = Make({Disk(kMediaFixedDisk, " S1 ")});
    const std::string id = spSettings->GetMachineId();
    ASSERT_EQ(id.size(), 40u);
    // find_first_not_of gives npos when no character lies outside the set, so the id consists of
    // lowercase hexadecimal digits alone.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Make({Disk(kMediaFixedDisk, "S1")})->GetMachineId(), id);
    EXPECT_NE(Make({Disk(kMediaFixedDisk, "S2")})->GetMachineId(), id);
}

TEST_F(StudentSettings, AnInvalidClientIdIsReplacedAndKept)
{
    const struct {
        const char* name;
        ombrix::wstring stored;
    } cases[] = {{"none", u""}, {"not a GUID", u"abc"}, {"the null GUID", u"00000000-0000-0000-0000-000000000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        // A registry string is UTF-16, low byte first, with its terminating zero stored too. The
        // text "abc" becomes 61 00 62 00 63 00 00 00, eight bytes.
        for (char16_t ch : c.stored + u'\0') {
            bytes.push_back(static_cast<std::uint8_t>(ch));
            bytes.push_back(static_cast<std::uint8_t>(ch >> 8));
        }
        ASSERT_EQ(registry::SetValue(registry::Hive::eUser, kSettingsKey, "AnalyticsClientId", registry::kTypeString,
                                     bytes.data(), bytes.size()),
                  0);
        auto spSettings = Make();
        const std::string id = spSettings->GetAnalyticsClientId();
        EXPECT_TRUE(ombrix::common::IsValidGuid(id)) << id;
        // The second call must not make another id: the replacement is kept from the first call
        // on.
        EXPECT_EQ(spSettings->GetAnalyticsClientId(), id);
    }
}

TEST_F(StudentSettings, TwoCallersWithoutAClientIdGetTheSameOne)
{
    // Each round starts with no id stored; every caller must see the one id
    // the store ends up holding.
    for (int round = 0; round < 20; ++round) {
        registry::DeleteValue(registry::Hive::eUser, kSettingsKey, "AnalyticsClientId");
        // Four separate objects, so the callers cannot agree through a member they share; the
        // agreement has to come from the store.
        std::vector<std::shared_ptr<CStudentSettings>> callers = {Make(), Make(), Make(), Make()};
        // Sized before the threads start. Each thread writes its own element and the vector does
        // not grow meanwhile, so no lock is needed.
        std::vector<std::string> ids(callers.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < callers.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run.
            threads.emplace_back([&, i] { ids[i] = callers[i]->GetAnalyticsClientId(); });
        }
        // All threads are joined before the ids are read; the join makes their writes visible
        // here.
        for (auto& thread : threads) {
            thread.join();
        }
        // A set holds equal ids once, so a size of 1 means that all four callers got the same one.
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u) << ::testing::PrintToString(ids);
        EXPECT_EQ(Make()->GetAnalyticsClientId(), ids[0]);
    }
}

TEST_F(StudentSettings, TheProxyIsReturnedAndNeverLogged)
{
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};
    // All four spellings are cleared first, or a proxy set in the environment of the test run
    // would make the first expectation fail.
    for (const char* name : names) {
        ::unsetenv(name);
    }
    ombrix::platform::logging::CLogCapture log;
    auto spSettings = Make();
    EXPECT_TRUE(spSettings->GetProxy().empty());
    ::setenv("https_proxy", "http://proxy.school.lan:3128", 1);
    EXPECT_EQ(spSettings->GetProxy(), u"http://proxy.school.lan:3128");
    // Called so that the records it may write are searched too.
    spSettings->GetAnalyticsClientId();
    for (const auto& record : log.Records()) {
        // Searching for a part of the host name also finds the address when it was logged
        // shortened or in another form.
        EXPECT_EQ(record.line.find("proxy.school"), std::string::npos) << record.line;
    }
    ::unsetenv("https_proxy");
}

TEST_F(StudentSettings, TheAppNameIsTheProductNameWithStudentAppended)
{
    // String 666 holds the product name. The suffix follows it without a space, so "Zuvid Class"
    // becomes "Zuvid ClassStudent".
    auto bundle = ombrix::platform::resources::CResourceBundle::LoadFromFiles(
        "Own", R"({"strings": {"666": "Zuvid Class"}})", {});
    ASSERT_TRUE(bundle);
    ombrix::platform::resources::CResourceChain::Process().SetApplication(bundle);
    EXPECT_EQ(Make()->GetAppName(), "Zuvid ClassStudent");
    // The chain belongs to the whole process, so the bundle has to be taken out again or later
    // tests would see its product name. The check that follows shows the default name is back.
    ombrix::platform::resources::CResourceChain::Process().Reset();
    EXPECT_EQ(Make()->GetAppName(), "OmbrixStudent");
}

TEST_F(StudentSettings, WhatTheApplicationBaseAsks)
{
    auto spSettings = Make();
    EXPECT_EQ(spSettings->GetAppFolder(), "\\Zuvid\\OmbrixStudent\\");
    EXPECT_EQ(spSettings->GetAppLanguage(), "En");
    // Compared with a second object, so the test does not fix what the default level is.
    EXPECT_EQ(spSettings->GetLoggingLevel(), Make()->GetLoggingLevel());
    EXPECT_EQ(spSettings->GetConnectorPortText(), u"60000");
    SetDword(registry::Hive::eMachine, "ConnectorPort", 61000);
    // The text form follows the stored value just as the number does: it is made anew at the call,
    // not kept from the first one.
    EXPECT_EQ(spSettings->GetConnectorPortText(), u"61000");
    // The same object serves the application base.
    std::shared_ptr<IOmbrixAppSettings> spApp = spSettings;
    EXPECT_EQ(spApp->GetAppFolder(), spSettings->GetAppFolder());
}

// Adds a broker to the redirected hives: a pipe server in the test's own process that records the
// requests it gets. The server is not started by SetUp, so a test can first see what happens
// without one.
class StudentSettingsBroker : public StudentSettings {
protected:
    void SetUp() override
    {
        StudentSettings::SetUp();
        std::filesystem::create_directories(m_pipes.Path());
        ombrix::platform::localpipe::SetPipeRuntimeDirectory(m_pipes.Path().string());
        // The server runs inside this process, so the user set for it is the one the test runs as.
        ombrix::platform::localpipe::SetPipeServerUser(::geteuid());
    }
    void TearDown() override
    {
        // A test that never called Listen has no server to close. One that did closes it before
        // the pipe directory and the user are put back, so it does not run on under changed
        // settings.
        if (m_spServer) {
            m_spServer->Close();
        }
        ombrix::platform::localpipe::SetPipeRuntimeDirectory("");
        ombrix::platform::localpipe::SetPipeServerUser(std::nullopt);
        StudentSettings::TearDown();
    }
    // The default request size is enough for the short setting requests; the web address test
    // passes a larger one.
    void Listen(std::uint32_t requestSize = 512)
    {
        m_spServer = std::make_shared<CServerNamedPipe>(m_spBroker, true, 512, requestSize);
        ASSERT_TRUE(m_spServer->Listen(u"S", nullptr));
    }

    ombrix::test::CTempDir m_pipes;
    // Exists before any server does, so a test can choose the answer before calling Listen. It is
    // declared ahead of the server and is therefore destroyed after it.
    std::shared_ptr<CBrokerRecorder> m_spBroker = std::make_shared<CBrokerRecorder>();
    std::shared_ptr<CServerNamedPipe> m_spServer;
};

TEST_F(StudentSettingsBroker, BothSettersAreBrokerRequests)
{
    Listen();
    auto spSettings = Make();
    EXPECT_TRUE(spSettings->SetAppLanguage(u"Fr"));
    EXPECT_TRUE(spSettings->SetLoggingLevel(4));
    const auto requests = m_spBroker->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].id, 2u);
    // Two characters and the terminating zero at two bytes each make 6. The logging level below
    // travels as four bytes, lowest first.
    EXPECT_EQ(requests[0].size, 6u);
    EXPECT_EQ(requests[0].payload, (std::vector<std::uint8_t>{'F', 0, 'r', 0, 0, 0}));
    EXPECT_EQ(requests[1].id, 1u);
    EXPECT_EQ(requests[1].payload, (std::vector<std::uint8_t>{4, 0, 0, 0}));
    // Only the broker writes the machine hive.
    EXPECT_EQ(spSettings->GetAppLanguage(), "En");
}

TEST_F(StudentSettingsBroker, AFailedRequestIsLoggedWithBothCodes)
{
    ombrix::platform::logging::CLogCapture log;
    auto spSettings = Make();
    // No broker: the transport's "no server" code.
    EXPECT_FALSE(spSettings->SetAppLanguage(u"Fr"));
    // Two codes are logged: the transport's own and the broker's. Nobody answered here, so the
    // remote code stays 0; with a broker that refuses it is the other way round, 0 for the
    // transport and 5 from the broker.
    EXPECT_TRUE(log.Has("CStudentSettings::SetAppLanguage - send pipe message failed with error 2 "
                        "[remote error code = 0 ]",
                        3));
    // A broker that refuses: its code.
    m_spBroker->m_nAnswer = 5;
    Listen();
    EXPECT_FALSE(spSettings->SetLoggingLevel(2));
    EXPECT_TRUE(log.Has("CStudentSettings::SetLoggingLevel - send pipe message failed with error 0 "
                        "[remote error code = 5 ]",
                        3));
}

// Outside the web filter's exemption group the opener starts here, as
// always; from inside it (where its browser would get past the filter) the
// broker is asked to start it, and nothing starts here when it does not.
TEST_F(StudentSettingsBroker, TheWebOpenerStartsOutsideTheFiltersExemptions)
{
    std::vector<std::vector<std::string>> spawned;
    // Stands in for the real process start: it records the arguments and returns a fixed number,
    // so no browser is opened and the result can be recognised.
    const ombrix::platform::shell::SpawnFunction spawn = [&](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return 4242;
    };
    // The leading part is 20 characters long, so the filler brings the address to exactly
    // kMaxWebAddressLength, the longest case.
    const std::string address =
        "https://example.org/" + std::string(ombrix::platform::shell::kMaxWebAddressLength - 20, 'a');
    const std::vector<std::string> argv = {"xdg-open", address};
    // With false the spawn function is called directly and its result handed back, and the broker
    // hears nothing.
    EXPECT_EQ(ombrix::student_app::SpawnOutsideWebFilter(argv, false, spawn), 4242);
    EXPECT_EQ(spawned, std::vector<std::vector<std::string>>{argv});
    EXPECT_TRUE(m_spBroker->Requests().empty());

    ombrix::platform::logging::CLogCapture log;
    EXPECT_EQ(ombrix::student_app::SpawnOutsideWebFilter(argv, true, spawn), -1) << "no broker";
    // The longest address needs more room than the setting requests, so the server is opened with
    // the largest request size.
    Listen(ombrix::pipes::kLargestRequestSize);
    // On success the answer is 0, not a process number, because the process was not started here.
    EXPECT_EQ(ombrix::student_app::SpawnOutsideWebFilter(argv, true, spawn), 0);
    const auto requests = m_spBroker->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, 13u);
    // The address is sent with one byte for each character and no terminating zero, unlike the
    // UTF-16 language request.
    EXPECT_EQ(requests[0].size, address.size());
    EXPECT_EQ(requests[0].payload, std::vector<std::uint8_t>(address.begin(), address.end()));
    m_spBroker->m_nAnswer = 5;
    EXPECT_EQ(ombrix::student_app::SpawnOutsideWebFilter(argv, true, spawn), -1);
    EXPECT_TRUE(log.Has("SpawnOutsideWebFilter - the broker did not open the address: error 0 "
                        "[remote error code = 5 ]",
                        3));
    // The one entry is from the first call. Neither the missing broker nor the refusal led to a
    // start here as a fallback.
    EXPECT_EQ(spawned.size(), 1u) << "nothing started here from inside the group";
}

TEST(Connectivity, ADefaultRouteOrARoutableAdapter)
{
    // The layout of the Linux kernel's route table: tab-separated columns, with addresses, flags
    // and masks in hexadecimal.
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    // Destination and mask are both zero, which makes this a default route. Flags 0003 combine
    // "up" (1) and "gateway" (2); the next line has 0002, so the "up" bit is missing.
    EXPECT_TRUE(
        ombrix::platform::network::HasDefaultRoute(header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n"));
    // A default route that is down, and a route to one network only.
    EXPECT_FALSE(
        ombrix::platform::network::HasDefaultRoute(header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\n"));
    // This route is up, but its destination and mask are not zero, so it leads to one network and
    // does not count.
    EXPECT_FALSE(
        ombrix::platform::network::HasDefaultRoute(header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"));
    // A line without the expected columns counts as no route and must not upset the parsing.
    EXPECT_FALSE(ombrix::platform::network::HasDefaultRoute(header + "garbage\n"));

    // Addresses are held with their first byte lowest, so 0x0100007F begins with 127, the loopback
    // range. One adapter is up with just that address, the other has a usable address but is down;
    // neither is enough until the second comes up.
    ombrix::platform::network::NetworkAdapter loopback;
    loopback.bUp = true;
    loopback.vIPv4Addresses = {0x0100007F};
    ombrix::platform::network::NetworkAdapter down;
    down.vIPv4Addresses = {0x0A01A8C0};
    EXPECT_FALSE(ombrix::platform::network::HasRoutableAdapter({loopback, down}));
    down.bUp = true;
    EXPECT_TRUE(ombrix::platform::network::HasRoutableAdapter({loopback, down}));
}

TEST(JsonLine, TextIsEscapedIntoOneLine)
{
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nend\r\t", "\"line\\nend\\r\\t\""},
        {std::string("bell\x07") + "esc\x1b[2J", "\"bell\\u0007esc\\u001b[2J\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"bad\xC3", "\"bad\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate is not UTF-8
        // C1 controls, bidirectional controls and the separators show nothing
        // and change what the rest of the line reads as.
        {"csi\xC2\x9B" "2J\xC2\x80\xC2\x9F", "\"csi\\u009b2J\\u0080\\u009f\""},
        {"gpj.\xE2\x80\xAE" "exe", "\"gpj.\\u202eexe\""},
        {"\xE2\x80\xAA\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
         "\"\\u202a\\u202d\\u2066\\u2069\\u200e\\u200f\\u061c\""},
        {"one\xE2\x80\xA8two\xE2\x80\xA9", "\"one\\u2028two\\u2029\""},
        {"\xC2\xA0\xE2\x80\x8B", "\"\xC2\xA0\xE2\x80\x8B\""},  // a no-break space, a zero-width space: kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CJsonLine::Quote(c.text), c.json) << c.text;
    }
    EXPECT_EQ(CJsonLine("x").Text("w", ombrix::wstring(u"\xD83D\xDE00 \xD800!")).Number("n", -3).Flag("b", true).Str(),
              "{\"event\":\"x\",\"w\":\"\xF0\x9F\x98\x80 \xEF\xBF\xBD!\",\"n\":-3,\"b\":true}");
}

// A command's reply comes before what the command brought about, though the
// session tells it on a thread of its own while the command is under way (a
// leave's Disconnected); outside a command an event is written at once.
TEST(HeadlessOutput, ACommandsReplyComesBeforeTheEventsItBroughtAbout)
{
    // A pipe takes the place of standard output: the output object writes to fds[1], and the test
    // reads everything back from fds[0]. The text is far shorter than a pipe's buffer, so writing
    // it all before reading does not block.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        // The inner block ends the output object's life before its descriptor is closed.
        COmbrixLineOutput output(fds[1]);
        output.WriteEvent("before");
        {
            // The command lasts as long as this object. Events written meanwhile are held back,
            // and the end of the scope lets them out in their order, after the reply.
            const COmbrixLineOutput::CCommandUnderWay underWay(output);
            // Kept, not waited for: the session's thread goes on at once.
            std::thread([&] { output.WriteEvent("caused 1"); }).join();
            // Held back as well, though it comes from the command's own thread: what counts is
            // that a command is under way, not who writes.
            output.WriteEvent("caused 2");
            output.Write("reply");
        }
        output.WriteEvent("after");
    }
    ::close(fds[1]);
    std::string written;
    char chunk[256];
    // read gives 0 once the pipe is empty and its write end closed. If fds[1] were still open, the
    // loop would wait here for ever.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) {
        written.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    EXPECT_EQ(written, "before\nreply\ncaused 1\ncaused 2\nafter\n");
}

TEST(HeadlessEvents, EachEventIsOneLine)
{
    std::vector<std::string> lines;
    // The lines go to a function, so the test can collect them in a vector without any output
    // stream.
    COmbrixHeadlessEvents events([&](const std::string& line) { lines.push_back(line); });

    events.OnStateChanged(0);
    events.OnStudentDismissed(2);
    events.OnAttentionStart(std::make_shared<CBlankScreenData>(true, u"bell.png"));
    // The coordinates are taken as signed 16-bit numbers: 0xFFFB is 65531, and 65531 - 65536 gives
    // the -5 expected below.
    events.OnDemoSetCursorPosition(0xFFFB, 7);
    auto spFrame = std::make_unique<OmbrixImage>();
    spFrame->SetWidth(64);
    spFrame->SetHeight(32);
    // release() gives up ownership with the call, so the test does not touch the frame afterwards.
    events.OnDemoUpdateFrame(spFrame.release());
    auto spContainer = std::dynamic_pointer_cast<COmbrixMessageDataContainer>(COmbrixMessageFactory::Create(92));
    const std::u16string address = u"https://example.org/";
    spContainer->SetType(2);
    // The size is in bytes, not characters: 20 characters of two bytes make 40, with no
    // terminating zero sent.
    spContainer->SetData(static_cast<std::uint32_t>(address.size() * 2), address.data());
    events.OnDataReceived(spContainer);
    events.OnControl(5);

    const std::vector<std::string> expected = {
        "{\"event\":\"state\",\"state\":\"Connected\",\"value\":0}",
        "{\"event\":\"dismissed\",\"reason\":2}",
        "{\"event\":\"attentionStart\",\"kind\":\"image\",\"file\":\"bell.png\"}",
        "{\"event\":\"demoCursor\",\"x\":-5,\"y\":7}",
        "{\"event\":\"demoFrame\",\"width\":64,\"height\":32}",
        "{\"event\":\"webAddress\",\"address\":\"https://example.org/\"}",
        "{\"event\":\"control\",\"command\":5}",
    };
    // Comparing the whole list also catches an event that wrote two lines, none, or one out of
    // turn.
    EXPECT_EQ(lines, expected);
}

// The lines a reader gives for an input cut into reads of a given size: the
// text of each kept line, "<dropped>" for each dropped one.
std::vector<std::string> ReadInChunks(const std::string& input, std::size_t chunk)
{
    CCommandLineReader reader;
    std::vector<std::string> out;
    const auto take = [&](const std::vector<CCommandLineReader::Line>& lines) {
        for (const auto& line : lines) {
            out.push_back(line.bKept ? line.strText : "<dropped>");
        }
    };
    // The chunk must not be zero, or the loop would never move on. substr shortens the last piece
    // to what is left.
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        const std::string part = input.substr(at, chunk);
        take(reader.Feed(part.data(), part.size()));
    }
    // Finish gives out a last line that had no newline. After input that ended in one it adds
    // nothing, so "list\nleave\n" stays two lines.
    take(reader.Finish());
    return out;
}

TEST(CommandLineReader, AnOverLongLineIsDroppedWholeHoweverTheReadsFall)
{
    // Exactly at the limit, so this line is still kept; one byte more and it is dropped.
    const std::string longest(CCommandLineReader::kLongestLine, 'x');
    // The end of a dropped line must not pass for a command. With 5120 letters before "quit" and
    // reads of 1024, the word starts a read of its own after five full ones, and still belongs to
    // the dropped line.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"two lines", "list\nleave\n", {"list", "leave"}},
        {"a last line without its end", "list\nquit", {"list", "quit"}},
        {"an empty line", "\n", {""}},
        {"the longest line", longest + "\nlist\n", {longest, "list"}},
        {"one byte more", longest + "y\nlist\n", {"<dropped>", "list"}},
        {"a long line with a command at its end", std::string(5120, 'A') + "quit\nlist\n", {"<dropped>", "list"}},
        {"a long last line without its end", std::string(5000, 'A') + "quit", {"<dropped>"}},
        {"two long lines",
         std::string(4097, 'A') + "\n" + std::string(9000, 'B') + "\nquit\n",
         {"<dropped>", "<dropped>", "quit"}},
    };
    for (const auto& c : cases) {
        // Reads of one byte cut at every possible place, and 7 falls out of step with the line
        // ends. The larger sizes bring several short lines in one read.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1024}, std::size_t{65536}}) {
            EXPECT_EQ(ReadInChunks(c.input, chunk), c.lines) << c.name << ", reads of " << chunk;
        }
    }
}

TEST(CommandParser, EachLineIsACommandOrARefusal)
{
    using Kind = CCommand::Kind;
    // A refusal keeps the kind of its command and the argument as typed, so a caller has to look
    // at strRefusal before acting on kind. Blank lines are eNone without a refusal. Words are
    // matched by case, so "QUIT" is unknown. Blanks around an argument go, those inside stay. The
    // zero-byte case gives its length of 8 because a plain literal would end at the zero.
    const struct {
        std::string line;
        Kind kind;
        std::string argument;
        std::string refusal;
    } cases[] = {
        {"", Kind::eNone, "", ""},
        {" \t\r", Kind::eNone, "", ""},
        {"list", Kind::eList, "", ""},
        {"  join  ROOM-1 \r", Kind::eJoin, "ROOM-1", ""},
        {"join", Kind::eJoin, "", "a classroom id is needed: join ID"},
        {"code\tX00JZ6V3", Kind::eCode, "X00JZ6V3", ""},
        {"code ", Kind::eCode, "", "a join code is needed: code CODE"},
        {"nick Zo\xC3\xA9 B", Kind::eNick, "Zo\xC3\xA9 B", ""},
        {"nick", Kind::eNick, "", "a nickname is needed: nick NAME"},
        {"nick Zo\xE9", Kind::eNick, "Zo\xE9", "the nickname is not valid UTF-8"},
        {"nick \xED\xA0\x80", Kind::eNick, "\xED\xA0\x80", "the nickname is not valid UTF-8"},
        {std::string("nick a\0b", 8), Kind::eNick, std::string("a\0b", 3), "the nickname holds a zero byte"},
        {"leave now", Kind::eLeave, "now", ""},
        {"quit", Kind::eQuit, "", ""},
        {"QUIT", Kind::eUnknown, "", "unknown command; use list, join ID, code CODE, nick NAME, leave or quit"},
        {"fly away", Kind::eUnknown, "away", "unknown command; use list, join ID, code CODE, nick NAME, leave or quit"},
    };
    for (const auto& c : cases) {
        const CCommand command = ombrix::student_app::ParseCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.strArgument, c.argument) << c.line;
        EXPECT_EQ(command.strRefusal, c.refusal) << c.line;
    }
}

TEST(HeadlessStudent, TheAnalyticsStatusLineStaysOffStandardOutput)
{
    const CStudentSessionSettings settings = ombrix::student_app::HeadlessSessionSettings(nullptr);
    // Asserted, not just expected, because the next lines call the function and it has to be set
    // for that.
    ASSERT_TRUE(settings.m_analytics.fnStatusLine);
    // Capturing has to begin before the call. GetCapturedStdout also ends it and gives the stream
    // back, so the later tests print as usual.
    testing::internal::CaptureStdout();
    settings.m_analytics.fnStatusLine("Server returned status code 200.\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

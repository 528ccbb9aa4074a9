#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pipes/CClientNamedPipe.h"
#include "broker/COmbrixStudentPipeBroker.h"
#include "settings/CStudentRegSettings.h"
#include "platform/base/OmbrixLittleEndian.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/registry/OmbrixRegistry.h"
#include "tests/support/OmbrixRunAs.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "tests/pipes/PipeTestFixture.h"
#include "pipes/StudentPipeMessage.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/process/OmbrixProcessList.h"
#include "platform/shell/OmbrixWebAddressOpener.h"

using ombrix::broker::COmbrixStudentPipeBroker;
using ombrix::broker::IOmbrixInputBlock;
using ombrix::broker::IOmbrixSignOutSink;
using ombrix::broker::IOmbrixWebFilter;
using ombrix::pipes::CClientNamedPipe;
using ombrix::platform::logging::log_severity_level;
using ombrix::settings::CStudentRegSettings;

namespace fs = std::filesystem;
namespace win32 = ombrix::win32;
namespace registry = ombrix::platform::registry;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A request's number as it travels, low byte first: 4321 (0x10E1) becomes E1 10 00 00.
Bytes Dword(std::uint32_t value)
{
    Bytes bytes(4);
    ombrix::platform::base::PutU32(bytes.data(), value);
    return bytes;
}

// Two bytes a unit, low byte first, and no NUL at the end: "Fr" gives 46 00 72 00. A case that
// wants the terminator puts it into the text it passes.
Bytes Utf16(const std::u16string& text)
{
    Bytes bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Every call, in order, shared by the blocker and the filter.
struct CallLog {
    // Locked because over the real pipe the test's thread waits for its reply while the broker, in
    // this same process, makes the calls.
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Reads and empties under one lock, so no call is lost or seen twice between two looks.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// Gives Start, Stop and StopAll a result of their own (5, 31 and 0), so a test can tell that the
// broker hands on the blocker's number and does not make up a plain success.
struct RecordingInputBlock : IOmbrixInputBlock {
    explicit RecordingInputBlock(std::shared_ptr<CallLog> log) : spLog(std::move(log)) {}
    std::uint32_t Start() override { return Record("Start", 5); }
    std::uint32_t Stop() override { return Record("Stop", 31); }
    std::uint32_t StopAll() override { return Record("StopAll", 0); }
    std::uint32_t Record(const char* call, std::uint32_t result)
    {
        spLog->Add(call);
        return result;
    }
    std::shared_ptr<CallLog> spLog;
};

// Stands for the filter engine. Adding a port or a program succeeds whatever bSucceed says; it
// decides the result of Block and Unblock alone, and the call is logged even when it then fails.
struct RecordingWebFilter : IOmbrixWebFilter {
    explicit RecordingWebFilter(std::shared_ptr<CallLog> log) : spLog(std::move(log)) {}
    void InitEngine(uid_t user) override { spLog->Add("InitEngine " + std::to_string(user)); }
    bool AddBlockedPort(std::uint32_t port) override
    {
        spLog->Add("AddBlockedPort " + std::to_string(port));
        return true;
    }
    bool AddExceptionApp(const std::string& path) override
    {
        spLog->Add("AddExceptionApp " + path);
        return true;
    }
    bool Block() override
    {
        spLog->Add("Block");
        return bSucceed;
    }
    bool Unblock() override
    {
        spLog->Add("Unblock");
        return bSucceed;
    }
    void KeepOnlyAllowedPrograms() override { spLog->Add("KeepOnlyAllowedPrograms"); }
    std::shared_ptr<CallLog> spLog;
    bool bSucceed = true;
};

// Keeps what it was handed even when `result` is a refusal, and answers sign-outs and web
// addresses with that same `result`. The two lists are emptied separately, so taking the processes
// leaves the addresses for a later check.
struct RecordingSignOut : IOmbrixSignOutSink {
    std::uint32_t OnSignOutApp(pid_t process) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        processes.push_back(process);
        return result;
    }
    std::uint32_t OnOpenWebAddress(const std::string& address) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        addresses.push_back(address);
        return result;
    }
    std::vector<pid_t> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(processes, {});
    }
    std::vector<std::string> TakeAddresses()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(addresses, {});
    }
    std::mutex mutex;
    std::vector<pid_t> processes;
    std::vector<std::string> addresses;
    std::uint32_t result = win32::kErrorSuccess;
};

// The requesters the stand-in trust check knows: the tray application, and
// any other program of the pupil's.
constexpr pid_t kTray = 4321;
// Neither number has to belong to a running process, because the fixture's trust check just
// compares them. Some cases spell them out (4321 in payloads, 4322 in an expected log line), so a
// new value has to be changed there too.
constexpr pid_t kOtherProgram = 4322;

using Calls = std::vector<std::string>;

// A case table holds at most one expected call as a plain value: a second
// vector in a case beside its payload draws false use-after-free and
// maybe-uninitialized warnings from GCC 12 at -O3.
Calls OneCallOrNone(const char* call)
{
    // No call becomes an empty list and not a list with an empty entry, so it compares equal to an
    // untouched log.
    return call ? Calls{call} : Calls{};
}

// A broker with recording stand-ins, its pipe in a private folder and the
// machine hive in a fresh one.
class PipeBroker : public ombrix::test::PipeFolder {
protected:
    void SetUp() override
    {
        // The base comes first, then the hive, then the broker. The broker is made but not
        // started, so a test can look at its behaviour before a start or write settings that the
        // start is to read.
        PipeFolder::SetUp();
        SetMachineHive(m_hive.Path() / "machine");
        m_spBroker = MakeBroker(true);
    }
    void TearDown() override
    {
        // Stopped while the hive and the pipe folder are still in place. A test that stopped its
        // broker already loses nothing, as a second stop does no work.
        if (m_spBroker) {
            m_spBroker->Stop();
        }
        // The root is kept outside the fixture; left as it is, it would point a later test at this
        // one's folder.
        registry::SetHiveRoot(registry::Hive::eMachine, "");
        PipeFolder::TearDown();
    }

    static void SetMachineHive(const fs::path& root) { registry::SetHiveRoot(registry::Hive::eMachine, root.string()); }

    // Without the filter, makeWebFilter stays unset, which stands for a machine with no engine.
    // The factory runs at the broker's start and not here, so m_spFilter is null until then and
    // afterwards points at the newest filter.
    std::shared_ptr<COmbrixStudentPipeBroker> MakeBroker(bool withFilter)
    {
        COmbrixStudentPipeBroker::Parts parts;
        parts.inputBlock = std::make_shared<RecordingInputBlock>(m_spLog);
        if (withFilter) {
            parts.makeWebFilter = [this] {
                ++m_nFiltersMade;
                m_spFilter = std::make_shared<RecordingWebFilter>(m_spLog);
                return m_spFilter;
            };
        }
        // The broker does not keep the sink alive: once a test resets m_spSignOut, requests for
        // the main loop are answered with 1444. The fixture's pointer therefore has to stay set
        // for as long as a test expects deliveries.
        parts.signOut = m_spSignOut;
        parts.programFolder = u"/opt/ombrix";
        // Reads m_trustedToo at the time of the question, so a test may set it after the broker
        // was made.
        parts.trustsPeer = [this](pid_t peer) { return peer == kTray || peer == m_trustedToo; };
        return std::make_shared<COmbrixStudentPipeBroker>(std::move(parts));
    }

    // Started, with what the start did forgotten.
    void Start()
    {
        // A failed assertion leaves this helper and not the test that called it.
        ASSERT_TRUE(m_spBroker->Start());
        m_spLog->Take();
    }

    // `size` is what the sender claims and `bytes` is what came; the two are passed apart so that
    // a case can make them disagree. The sender is the tray unless a case names another, so the
    // payload tests are not stopped by the trust check.
    std::uint32_t Call(std::uint32_t id, std::uint32_t size, const Bytes& bytes, pid_t peer = kTray)
    {
        return m_spBroker->OnPeerMessage(id, size, bytes.empty() ? nullptr : bytes.data(),
                                         static_cast<std::uint32_t>(bytes.size()), peer);
    }

    // Stores the ports as p0, p1 and so on in the hive chosen last, so SetMachineHive has to come
    // before it and the broker's start after it. An empty list writes nothing and leaves the
    // defaults to apply.
    static void SetPorts(const std::vector<std::uint32_t>& ports)
    {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const Bytes value = Dword(ports[i]);
            ASSERT_EQ(0, registry::SetValue(registry::Hive::eMachine,
                                            "Software\\Zuvid\\OmbrixStudent\\WebFilter\\FilteredPorts",
                                            "p" + std::to_string(i), registry::kTypeDword, value.data(), value.size()));
        }
    }

    ombrix::test::CTempDir m_hive;
    // One log for the blocker and the filter keeps the order between them, which the stop test
    // compares.
    std::shared_ptr<CallLog> m_spLog = std::make_shared<CallLog>();
    std::shared_ptr<RecordingWebFilter> m_spFilter;
    // Counts the factory's runs, which shows whether a repeated start made a second engine.
    int m_nFiltersMade = 0;
    std::shared_ptr<RecordingSignOut> m_spSignOut = std::make_shared<RecordingSignOut>();
    pid_t m_trustedToo = -1;  // another process taken for the tray
    std::shared_ptr<COmbrixStudentPipeBroker> m_spBroker;
};

// The columns the payload tests share. A test derives its own case from this and adds what it
// looks at afterwards, so in its table the inner braces fill these four fields and the values
// after them the added ones.
struct Case {
    const char* name;
    std::uint32_t size;  // claimed
    Bytes payload;       // what arrived
    std::uint32_t result;
};

// The size and the bytes are judged before the level: a claim of 8 with 4 bytes is a bad parameter
// (87) although the 3 in it is a good level. Levels 0 and 4 are taken as the two ends, 5 and
// 0xFFFFFFFF are bad data.
TEST_F(PipeBroker, SetLoggingLevelChecksPayloadThenLevel)
{
    struct LevelCase : Case {
        log_severity_level stored;  // read back afterwards (2 when nothing is stored)
    };
    const std::vector<LevelCase> cases = {
        {{"no payload", 0, {}, win32::kErrorInvalidParameter}, log_severity_level(2)},
        {{"size 8, 4 bytes came", 8, Dword(3), win32::kErrorInvalidParameter}, log_severity_level(2)},
        {{"size 4, 2 bytes came", 4, {4, 0}, win32::kErrorInvalidParameter}, log_severity_level(2)},
        {{"level 5", 4, Dword(5), win32::kErrorInvalidData}, log_severity_level(2)},
        {{"level 0xFFFFFFFF", 4, Dword(0xFFFFFFFF), win32::kErrorInvalidData}, log_severity_level(2)},
        {{"level 4", 4, Dword(4), win32::kErrorSuccess}, log_severity_level(4)},
        {{"level 0", 4, Dword(0), win32::kErrorSuccess}, log_severity_level(0)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A hive of its own for each case: otherwise the 4 stored by one case would still be read
        // after the next, and an unchanged 2 would no longer prove that nothing was written.
        SetMachineHive(m_hive.Path() / ("level" + std::to_string(n++)));
        EXPECT_EQ(c.result, Call(1, c.size, c.payload));
        EXPECT_EQ(c.stored, CStudentRegSettings(true).GetLoggingLevel());
    }
}

// The language number stored in the machine hive; 0 when none.
std::uint32_t StoredLanguage()
{
    registry::Value value;
    // A missing value and one that is not four bytes long both count as nothing stored, so GetU32
    // never reads past the data.
    if (registry::QueryValue(registry::Hive::eMachine, "Software\\Zuvid\\OmbrixStudent\\Settings", "Language", value) !=
            0 ||
        value.data.size() != 4) {
        return 0;
    }
    return ombrix::platform::base::GetU32(value.data.data());
}

// The text ends at its first NUL or at the claimed size, whichever comes first, and the claim may
// not exceed what came. Text that is no known language is no error: "F" with its NUL succeeds and
// stores 1033, as "En" does.
TEST_F(PipeBroker, SetLanguageReadsTextOnlyWithinWhatArrived)
{
    struct LanguageCase : Case {
        std::uint32_t stored;  // 0: nothing written
    };
    // Eight bytes, 46 00 72 00 00 00 78 00: the NUL after "Fr" has to end the text, so the x
    // behind it changes nothing.
    Bytes frenchWithTail = Utf16(u"Fr");
    frenchWithTail.insert(frenchWithTail.end(), {0, 0, 'x', 0});
    // Five bytes, 46 00 72 00 00: the last one is half a unit and has to be dropped, not joined
    // with a byte beyond the end.
    Bytes frenchOddSize = Utf16(u"Fr");
    frenchOddSize.push_back(0);
    const std::vector<LanguageCase> cases = {
        {{"no payload", 0, {}, win32::kErrorInvalidParameter}, 0},
        {{"size 2", 2, Utf16(u"F"), win32::kErrorInvalidParameter}, 0},
        {{"size beyond the bytes that came", 6, Utf16(u"Fr"), win32::kErrorInvalidParameter}, 0},
        {{"Fr with its NUL", 6, Utf16(std::u16string(u"Fr") + u'\0'), win32::kErrorSuccess}, 1036},
        {{"En with its NUL", 6, Utf16(std::u16string(u"En") + u'\0'), win32::kErrorSuccess}, 1033},
        {{"one letter with its NUL", 4, Utf16(std::u16string(u"F") + u'\0'), win32::kErrorSuccess}, 1033},
        {{"Fr without NUL", 4, Utf16(u"Fr"), win32::kErrorSuccess}, 1036},
        {{"Fr, NUL, more after it", 8, frenchWithTail, win32::kErrorSuccess}, 1036},
        {{"odd size", 5, frenchOddSize, win32::kErrorSuccess}, 1036},
        {{"claims less than came", 4, Utf16(u"Frx"), win32::kErrorSuccess}, 1036},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMachineHive(m_hive.Path() / ("language" + std::to_string(n++)));
        EXPECT_EQ(c.result, Call(2, c.size, c.payload));
        EXPECT_EQ(c.stored, StoredLanguage());
    }
}

// The mode is compared as a signed number, so 0xFFFFFFFF is -1 and falls below the range, as 0
// does. A fresh hive reads as Always, which is why the refused cases expect it: any other mode
// would mean that the refused value was stored.
TEST_F(PipeBroker, SetStartupModeChecksPayloadThenSignedRange)
{
    struct ModeCase : Case {
        ombrix::settings::StartupMode stored;
    };
    const std::vector<ModeCase> cases = {
        {{"no payload", 0, {}, win32::kErrorInvalidParameter}, ombrix::settings::StartupMode::Always},
        {{"size 8, 4 bytes came", 8, Dword(1), win32::kErrorInvalidParameter}, ombrix::settings::StartupMode::Always},
        {{"mode 0", 4, Dword(0), win32::kErrorInvalidData}, ombrix::settings::StartupMode::Always},
        {{"mode 4", 4, Dword(4), win32::kErrorInvalidData}, ombrix::settings::StartupMode::Always},
        {{"mode -1", 4, Dword(0xFFFFFFFF), win32::kErrorInvalidData}, ombrix::settings::StartupMode::Always},
        {{"mode 1", 4, Dword(1), win32::kErrorSuccess}, ombrix::settings::StartupMode::Never},
        {{"mode 2", 4, Dword(2), win32::kErrorSuccess}, ombrix::settings::StartupMode::Once},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMachineHive(m_hive.Path() / ("mode" + std::to_string(n++)));
        EXPECT_EQ(c.result, Call(4, c.size, c.payload));
        EXPECT_EQ(c.stored, CStudentRegSettings(true).GetStartupMode());
    }
}

TEST_F(PipeBroker, SettingsThatCannotBeWrittenAnswer1359)
{
    // The hive's folder below a plain file: nothing can be created there.
    const fs::path file = m_hive.Path() / "file";
    // A plain file as the parent stops root as well, whom a folder without write permission would
    // not.
    std::ofstream(file) << "x";
    SetMachineHive(file / "machine");
    // All three payloads are well formed and in range, so the answer can come from the failed
    // write alone.
    EXPECT_EQ(win32::kErrorInternalError, Call(1, 4, Dword(3)));
    EXPECT_EQ(win32::kErrorInternalError, Call(2, 6, Utf16(std::u16string(u"Fr") + u'\0')));
    EXPECT_EQ(win32::kErrorInternalError, Call(4, 4, Dword(2)));
}

// Needs no start, as the blocker is there from the broker's making. The size has to be exactly
// four, so five bytes that all came are refused too, and a refused request must not reach the
// blocker.
TEST_F(PipeBroker, SetInputBlockModePassesTheBlockersResult)
{
    struct BlockCase : Case {
        const char* call;  // the blocker's one call, if any
    };
    const std::vector<BlockCase> cases = {
        {{"mode 0", 4, Dword(0), 31}, "Stop"},
        {{"mode 1", 4, Dword(1), 5}, "Start"},
        {{"mode 2", 4, Dword(2), 0}, "StopAll"},
        {{"mode 3", 4, Dword(3), win32::kErrorUnhandledException}, nullptr},
        {{"no payload", 0, {}, win32::kErrorInvalidParameter}, nullptr},
        {{"size 4, 3 bytes came", 4, {1, 0, 0}, win32::kErrorInvalidParameter}, nullptr},
        {{"size 5", 5, {1, 0, 0, 0, 0}, win32::kErrorInvalidParameter}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, Call(5, c.size, c.payload));
        EXPECT_EQ(OneCallOrNone(c.call), m_spLog->Take());
    }
}

TEST_F(PipeBroker, SetWebFilterModeWithoutEngineAnswers1359EvenWhenMalformed)
{
    // The engine is looked for before the payload: with none, an empty or one-byte payload is
    // answered with 1359 and not with the bad-parameter code it gets once the broker is started.
    for (const auto& payload : {Dword(1), Dword(0), Bytes{}, Bytes{1}}) {
        EXPECT_EQ(win32::kErrorInternalError, Call(6, static_cast<std::uint32_t>(payload.size()), payload));
    }
    // Started without a filter too.
    m_spBroker = MakeBroker(false);
    // The start itself has to succeed without an engine; the absence shows in the answer to
    // request 6 alone.
    Start();
    EXPECT_EQ(win32::kErrorInternalError, Call(6, 4, Dword(1)));
    EXPECT_EQ(Calls{}, m_spLog->Take());
}

TEST_F(PipeBroker, SetWebFilterModeDrivesTheEngine)
{
    // Makes the filter, without which m_spFilter would still be null in the loop below. It also
    // clears the start's own calls from the log.
    Start();
    struct FilterCase : Case {
        bool succeed;
        const char* call;  // the engine's one call, if any
    };
    const std::vector<FilterCase> cases = {
        {{"mode 1", 4, Dword(1), win32::kErrorSuccess}, true, "Block"},
        {{"mode 0", 4, Dword(0), win32::kErrorSuccess}, true, "Unblock"},
        {{"mode 1, engine fails", 4, Dword(1), win32::kErrorInternalError}, false, "Block"},
        {{"mode 0, engine fails", 4, Dword(0), win32::kErrorInternalError}, false, "Unblock"},
        {{"mode 2", 4, Dword(2), win32::kErrorUnhandledException}, true, nullptr},
        {{"no payload", 0, {}, win32::kErrorInvalidParameter}, true, nullptr},
        {{"size 8, 4 bytes came", 8, Dword(1), win32::kErrorInvalidParameter}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the request, as the engine's result becomes the answer: false turns a Block
        // that was really called into 1359. It is set anew in each case, so a failing one does not
        // spoil the next.
        m_spFilter->bSucceed = c.succeed;
        EXPECT_EQ(c.result, Call(6, c.size, c.payload));
        EXPECT_EQ(OneCallOrNone(c.call), m_spLog->Take());
    }
}

// The number in the payload has to equal the sender's process, and zero never counts, even where
// both are zero because the sender is unknown. The two bytes E1 10 are the beginning of 4321: a
// handler that filled up the rest with zeros would wrongly accept them.
TEST_F(PipeBroker, SignOutOnlyForTheRequestingProcess)
{
    struct SignOutCase : Case {
        pid_t peer;
        std::optional<pid_t> handed;  // to the sign-out, if at all
    };
    const std::vector<SignOutCase> cases = {
        {{"its own process", 4, Dword(4321), win32::kErrorSuccess}, 4321, 4321},
        {{"another process", 4, Dword(4322), win32::kErrorInvalidParameter}, 4321, std::nullopt},
        {{"process 0, requester unknown", 4, Dword(0), win32::kErrorInvalidParameter}, 0, std::nullopt},
        {{"no payload", 0, {}, win32::kErrorInvalidParameter}, 4321, std::nullopt},
        {{"size 4, 2 bytes came", 4, {0xE1, 0x10}, win32::kErrorInvalidParameter}, 4321, std::nullopt},
        {{"size 8, 4 bytes came", 8, Dword(4321), win32::kErrorInvalidParameter}, 4321, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, Call(12, c.size, c.payload, c.peer));
        // Looks at the sink as well as the answer, so a request that is refused but handed on all
        // the same would fail here.
        EXPECT_EQ(c.handed ? std::vector<pid_t>{*c.handed} : std::vector<pid_t>{}, m_spSignOut->Take());
    }
    // Without the requester's process, as through the plain callback.
    EXPECT_EQ(win32::kErrorInvalidParameter, m_spBroker->OnMessage(12, 4, Dword(0).data(), 4));

    // The main loop's refusal is the answer; with no main loop left, 1444.
    m_spSignOut->result = 1816;
    // A valid request, so 1816 can come from the sink alone and has to arrive unchanged.
    EXPECT_EQ(1816u, Call(12, 4, Dword(4321), 4321));
    m_spSignOut.reset();
    EXPECT_EQ(win32::kErrorInvalidThreadId, Call(12, 4, Dword(4321), 4321));
}

// Any program of the pupil reaches the pipe: what lifts the teacher's
// controls, the machine's settings and the addresses to open are the tray
// application's alone; what imposes a control is anyone's.
TEST_F(PipeBroker, OnlyTheTrayLiftsWhatTheTeacherImposedOrWritesTheMachinesSettings)
{
    // With no engine the web filter rows would be answered with 1359, and the trust check could
    // not be seen.
    Start();
    // Each row is sent twice, by the other program and then by the tray, with an expected answer
    // and expected calls for both. The order matters: the refused try comes first, so a setting it
    // wrote would be noticed before the tray writes the same one.
    struct PeerCase {
        const char* name;
        std::uint32_t id;
        Bytes payload;
        std::uint32_t fromOther;  // the answer to another program
        Calls otherCalls;
        std::uint32_t fromTray;
        Calls trayCalls;
    };
    const std::string address = "https://example.org/lesson";
    const std::vector<PeerCase> cases = {
        {"release one block", 5, Dword(0), win32::kErrorAccessDenied, {}, 31, {"Stop"}},
        {"release every block", 5, Dword(2), win32::kErrorAccessDenied, {}, 0, {"StopAll"}},
        {"web filter stop", 6, Dword(0), win32::kErrorAccessDenied, {}, 0, {"Unblock"}},
        {"logging level", 1, Dword(4), win32::kErrorAccessDenied, {}, 0, {}},
        {"language", 2, Utf16(std::u16string(u"Fr") + u'\0'), win32::kErrorAccessDenied, {}, 0, {}},
        {"startup mode", 4, Dword(1), win32::kErrorAccessDenied, {}, 0, {}},
        {"open a web address", 13, Bytes(address.begin(), address.end()), win32::kErrorAccessDenied, {}, 0, {}},
        {"a block", 5, Dword(1), 5, {"Start"}, 5, {"Start"}},
        {"web filter start", 6, Dword(1), 0, {"Block"}, 0, {"Block"}},
        {"no action", 3, {}, 0, {}, 0, {}},
        {"a bad block mode is still a bad mode", 5, Dword(7), win32::kErrorUnhandledException, {},
         win32::kErrorUnhandledException, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is the folder's name, which lets the check after the loop open the
        // "startup mode" hive again.
        SetMachineHive(m_hive.Path() / c.name);
        ombrix::platform::logging::CLogCapture log;
        const auto size = static_cast<std::uint32_t>(c.payload.size());
        EXPECT_EQ(c.fromOther, Call(c.id, size, c.payload, kOtherProgram));
        EXPECT_EQ(c.otherCalls, m_spLog->Take());
        EXPECT_EQ(c.fromOther == win32::kErrorAccessDenied && c.otherCalls.empty(),
                  log.HasPrefix("COmbrixStudentPipeBroker - request " + std::to_string(c.id) +
                                    " refused: process 4322 (",
                                3));
        EXPECT_EQ(ombrix::settings::StartupMode::Always, CStudentRegSettings(true).GetStartupMode()) << "nothing written";
        EXPECT_EQ(c.fromTray, Call(c.id, size, c.payload, kTray));
        EXPECT_EQ(c.trayCalls, m_spLog->Take());
    }
    // Goes back to the hive of that one row, which the later rows have replaced. The other program
    // had asked for the same mode and been refused, so Never can come from the tray's request
    // alone.
    SetMachineHive(m_hive.Path() / "startup mode");
    EXPECT_EQ(ombrix::settings::StartupMode::Never, CStudentRegSettings(true).GetStartupMode()) << "the tray's was written";
    // The address was sent twice and is here once, so the refused sending did not reach the main
    // loop.
    EXPECT_EQ(m_spSignOut->TakeAddresses(), std::vector<std::string>{address});
    // With the requester unknown, as through the plain callback.
    EXPECT_EQ(win32::kErrorAccessDenied, m_spBroker->OnMessage(6, 4, Dword(0).data(), 4));
}

// What is handed on is the address as it came, byte for byte, and a refused one must not reach the
// sink at all. A space is enough to refuse, which keeps an address from carrying a further
// argument.
TEST_F(PipeBroker, OpenWebAddressHandsOnlyAWebAddressToTheMainLoop)
{
    struct AddressCase {
        const char* name;
        std::uint32_t size;  // claimed; 0: as many as came
        std::string bytes;
        std::uint32_t result;
    };
    // The case with a NUL gives its length, 22 (20 for the address, the NUL and the x). Without it
    // the string would end at the NUL and the case would test a good address. The longest case is
    // 20 bytes over the limit.
    const std::vector<AddressCase> cases = {
        {"a web address", 0, "https://example.org/a?b=c#d", win32::kErrorSuccess},
        {"http, with a port", 0, "http://10.0.0.5:8080/", win32::kErrorSuccess},
        {"a file", 0, "file:///etc/passwd", win32::kErrorInvalidParameter},
        {"a command line", 0, "https://example.org/ --new-window", win32::kErrorInvalidParameter},
        {"an option", 0, "--version", win32::kErrorInvalidParameter},
        {"a NUL inside", 0, std::string("https://example.org/\0x", 22), win32::kErrorInvalidParameter},
        {"nothing", 0, "", win32::kErrorInvalidParameter},
        {"a size beyond what came", 40, "https://example.org/", win32::kErrorInvalidParameter},
        {"longer than any address", 0,
         "https://example.org/" + std::string(ombrix::platform::shell::kMaxWebAddressLength, 'a'),
         win32::kErrorInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        // A size of 0 in the table stands for the true length; a claim of 40 for 20 bytes goes
        // through as it is and has to be refused.
        EXPECT_EQ(c.result, Call(13, c.size != 0 ? c.size : static_cast<std::uint32_t>(bytes.size()), bytes));
        const auto handed = m_spSignOut->TakeAddresses();
        EXPECT_EQ(handed, c.result == 0 ? std::vector<std::string>{c.bytes} : std::vector<std::string>{});
    }
    // The main loop's refusal is the answer; with no main loop left, 1444.
    m_spSignOut->result = 1816;
    const std::string address = "https://example.org/";
    // 20 is the exact length of this address, so the payload is good and the sink's answer is what
    // comes back.
    EXPECT_EQ(1816u, Call(13, 20, Bytes(address.begin(), address.end())));
    m_spSignOut.reset();
    EXPECT_EQ(win32::kErrorInvalidThreadId, Call(13, 20, Bytes(address.begin(), address.end())));
}

TEST_F(PipeBroker, KeepOnlyAllowedProgramsReachesTheFilterWhileThereIsOne)
{
    // Before a start there is no filter, and the call has to pass without effect.
    m_spBroker->KeepOnlyAllowedPrograms();
    EXPECT_EQ(Calls{}, m_spLog->Take());
    Start();
    m_spBroker->KeepOnlyAllowedPrograms();
    EXPECT_EQ(Calls{"KeepOnlyAllowedPrograms"}, m_spLog->Take());
}

// Without a stand-in check: root, or a process running the very file of the
// tray program in the program folder (here a link to this test program).
TEST(PipeBrokerPeers, RootAndTheTrayProgramsOwnFileAreTrusted)
{
    // Forking a process that runs as another user takes root, and the row for root itself needs
    // this test to run as root.
    if (!ombrix::test::IsRoot()) {
        GTEST_SKIP() << "a process of the session's user beside root's needs root";
    }
    // readlink adds no NUL; the zeroed array with one byte held back supplies it.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    ombrix::test::CTempDir linked;
    ombrix::test::CTempDir copied;
    // The link leads to the very file this process runs, while the copy has the same bytes but is
    // another file. The check has to tell the two apart, so matching content or a matching name is
    // not enough.
    ASSERT_EQ(::symlink(self, (linked.Path() / "OmbrixStudent").c_str()), 0);
    fs::copy_file(self, copied.Path() / "OmbrixStudent");
    // This program, run by the pupil.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pupil = ombrix::test::ForkAsUser(ombrix::test::kNobodyUser, ombrix::test::kNobodyGroup, [&] {
        ::close(go[1]);
        // The child waits here until the parent closes its writing end. It closed its own copy of
        // that end first, or the read would never come to an end.
        char c = 0;
        (void)!::read(go[0], &c, 1);
    });
    ::close(go[0]);
    ASSERT_GT(pupil, 0);
    // The fork may return before the child has changed its user. Asked too early, the broker would
    // still see root and trust it, and the row with the copy would fail.
    ASSERT_TRUE(ombrix::test::WaitUntil([&] {
        const auto process = ombrix::platform::process::ReadProcess(pupil);
        return process && process->user == ombrix::test::kNobodyUser;
    }));
    // The root row uses the folder with the copy on purpose: this process does not run that file,
    // so its user alone has to earn the trust.
    struct {
        const char* name;
        const fs::path& folder;
        pid_t peer;
        std::uint32_t result;
    } const cases[] = {
        {"the tray program", linked.Path(), pupil, win32::kErrorSuccess},
        {"a copy of it, in the program folder", copied.Path(), pupil, win32::kErrorAccessDenied},
        {"root", copied.Path(), ::getpid(), win32::kErrorSuccess},
        {"nobody known", linked.Path(), 0, win32::kErrorAccessDenied},
    };
    for (const auto& c : cases) {
        // trustsPeer stays unset, which leaves the broker to its own check.
        COmbrixStudentPipeBroker::Parts parts;
        parts.inputBlock = std::make_shared<RecordingInputBlock>(std::make_shared<CallLog>());
        parts.programFolder = ombrix::platform::base::Utf8ToUtf16(c.folder.string());
        const auto broker = std::make_shared<COmbrixStudentPipeBroker>(std::move(parts));
        // Request 5 with mode 2 lifts every block and so needs a trusted sender. The recording
        // blocker answers StopAll with 0, so success means that the check let the request through.
        EXPECT_EQ(c.result, broker->OnPeerMessage(5, 4, Dword(2).data(), 4, c.peer)) << c.name;
    }
    ::close(go[1]);
    // Closing the pipe's last writing end lets the child's read return, so it can end with 0;
    // waiting for it leaves no process behind.
    EXPECT_EQ(ombrix::test::WaitForChild(pupil), 0);
}

TEST_F(PipeBroker, OtherIdsAnswer574AndId3Succeeds)
{
    const std::vector<Case> cases = {
        {"id 3, no payload", 0, {}, win32::kErrorSuccess},
        {"id 3, any payload", 4, Dword(9), win32::kErrorSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, Call(3, c.size, c.payload));
    }
    // Sent as the tray and with a well-formed payload, so neither the sender nor the size can be
    // the reason for the answer.
    for (const std::uint32_t id : {7u, 8u, 11u, 14u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(win32::kErrorUnhandledException, Call(id, 4, Dword(1)));
    }
    // The broker was not started in this test, so even a single entry would come from one of these
    // requests.
    EXPECT_EQ(Calls{}, m_spLog->Take());
}

TEST_F(PipeBroker, StartSetsPortsFromTheSettingsOrTheDefaults)
{
    struct PortCase {
        const char* name;
        std::vector<std::uint32_t> settings;
        Calls ports;
    };
    // Ports keep the order in which they were stored and are not sorted: 8443 is p0 and comes
    // before 21. A number outside the range is left out without ending the list, so of the five in
    // the last row 65535 and 1 remain.
    const std::vector<PortCase> cases = {
        {"none stored", {}, {"AddBlockedPort 80", "AddBlockedPort 443", "AddBlockedPort 8080"}},
        {"3389 only", {3389}, {"AddBlockedPort 3389"}},
        {"in the key's order", {8443, 21}, {"AddBlockedPort 8443", "AddBlockedPort 21"}},
        {"outside 1-65535 skipped", {0, 65536, 0xFFFFFFFF, 65535, 1}, {"AddBlockedPort 65535", "AddBlockedPort 1"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hive first, then the ports, then the start, which reads them.
        SetMachineHive(m_hive.Path() / ("ports" + std::to_string(n++)));
        SetPorts(c.settings);
        auto spBroker = MakeBroker(true);
        ASSERT_TRUE(spBroker->Start());
        Calls ports;
        for (const auto& call : m_spLog->Take()) {
            // A start also logs InitEngine and the allowed programs, which this test leaves aside;
            // the search from position 0 keeps the calls that begin with this name.
            if (call.rfind("AddBlockedPort", 0) == 0) {
                ports.push_back(call);
            }
        }
        EXPECT_EQ(c.ports, ports);
        // One broker runs at a time: each is stopped before the next case starts its own, and the
        // fixture's is not started in this test.
        EXPECT_TRUE(spBroker->Stop());
        // The stop logged its releases, which would otherwise be read with the next case's start.
        m_spLog->Take();
    }
}

TEST_F(PipeBroker, StartInitsTheEngineThenPortsThenAllowedProgramsInOrder)
{
    const std::string key = "Software\\Zuvid\\OmbrixStudent\\WebFilter\\AllowedProcesses";
    const Bytes first = Utf16(std::u16string(u"/usr/bin/zz-browser") + u'\0');
    const Bytes second = Utf16(std::u16string(u"/opt/b\u00e9/app") + u'\0');
    ASSERT_EQ(
        0, registry::SetValue(registry::Hive::eMachine, key, "a", registry::kTypeString, first.data(), first.size()));
    ASSERT_EQ(
        0, registry::SetValue(registry::Hive::eMachine, key, "b", registry::kTypeString, second.data(), second.size()));
    SetPorts({3389});
    ASSERT_TRUE(m_spBroker->Start());
    // The whole list is compared, so an extra call fails as well as a missing one. The teacher's
    // and the student's programs come from the program folder and go ahead of those in the
    // settings.
    const Calls expected = {"InitEngine " + std::to_string(::getuid()),
                            "AddBlockedPort 3389",
                            "AddExceptionApp /opt/ombrix/OmbrixTeacher",
                            "AddExceptionApp /opt/ombrix/OmbrixStudent",
                            "AddExceptionApp /usr/bin/zz-browser",
                            "AddExceptionApp /opt/b\xc3\xa9/app"};
    EXPECT_EQ(expected, m_spLog->Take());

    // A second start makes nothing.
    EXPECT_TRUE(m_spBroker->Start());
    // Still one filter: a second would have dropped the ports and programs given to the first.
    EXPECT_EQ(1, m_nFiltersMade);
    EXPECT_EQ(Calls{}, m_spLog->Take());
}

TEST_F(PipeBroker, StopAndStopBlockingReleaseEverything)
{
    Start();
    // Releases both controls but keeps the filter, so the stop below can release them once more.
    m_spBroker->StopBlocking();
    EXPECT_EQ((Calls{"StopAll", "Unblock"}), m_spLog->Take());

    EXPECT_TRUE(m_spBroker->Stop());
    // The stop does not rely on an earlier release and asks both again, though nothing is held any
    // more.
    EXPECT_EQ((Calls{"StopAll", "Unblock"}), m_spLog->Take());
    // The filter went with the stop; a stopped broker stops at once.
    EXPECT_EQ(win32::kErrorInternalError, Call(6, 4, Dword(1)));
    EXPECT_TRUE(m_spBroker->Stop());
    EXPECT_EQ(Calls{}, m_spLog->Take());
    // Started again, with a new filter.
    Start();
    // One filter for each of the two starts; StopBlocking and the repeated stop made none.
    EXPECT_EQ(2, m_nFiltersMade);
}

// Over the real pipe: the requester's process comes from the kernel, so only
// this process may sign itself out.
TEST_F(PipeBroker, RequestsOverThePipe)
{
    m_trustedToo = ::getpid();
    Start();
    // Returns whether the exchange over the pipe worked; the broker's own answer goes to `reply`.
    // A refused request is thus a success here with an error in `reply`. Each call makes a client
    // of its own.
    const auto send = [](std::uint32_t id, const Bytes& payload, std::uint32_t& reply) {
        CClientNamedPipe client(ombrix::pipes::kBrokerPipeName, nullptr, ombrix::pipes::kLargestRequestSize);
        return client.SendMessageW(id, static_cast<std::uint32_t>(payload.size()),
                                   payload.empty() ? nullptr : payload.data(), reply);
    };
    // The prefix is 20 bytes long, so the whole is exactly the longest address allowed and shows
    // that the pipe carries it complete.
    const std::string longest =
        "https://example.org/" + std::string(ombrix::platform::shell::kMaxWebAddressLength - 20, 'a');
    struct PipeCase {
        const char* name;
        std::uint32_t id;
        Bytes payload;
        std::uint32_t reply;
        Calls calls;
        std::vector<pid_t> handed;
    };
    const auto self = static_cast<std::uint32_t>(::getpid());
    const std::vector<PipeCase> cases = {
        {"block input", 5, Dword(1), 5, {"Start"}, {}},
        {"filter on", 6, Dword(1), 0, {"Block"}, {}},
        {"level without payload", 1, {}, win32::kErrorInvalidParameter, {}, {}},
        {"sign out this process", 12, Dword(self), 0, {}, {static_cast<pid_t>(self)}},
        {"sign out another", 12, Dword(self + 1), win32::kErrorInvalidParameter, {}, {}},
        {"unknown id", 7, {}, win32::kErrorUnhandledException, {}, {}},
        {"filter off", 6, Dword(0), 0, {"Unblock"}, {}},
        {"the longest web address", 13, Bytes(longest.begin(), longest.end()), 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t reply = 0;
        EXPECT_EQ(win32::kErrorSuccess, send(c.id, c.payload, reply));
        EXPECT_EQ(c.reply, reply);
        EXPECT_EQ(c.calls, m_spLog->Take());
        EXPECT_EQ(c.handed, m_spSignOut->Take());
    }
    EXPECT_EQ(m_spSignOut->TakeAddresses(), std::vector<std::string>{longest});

    // Another process of the same user is not the tray: what it asks is
    // refused as the kernel names it, whatever it says. The child of a
    // process with threads may take no lock another thread could have held
    // at the fork (the allocator's): its clients and payloads are made
    // before it, and it only fills in its own number.
    CClientNamedPipe filterClient(ombrix::pipes::kBrokerPipeName, nullptr, ombrix::pipes::kLargestRequestSize);
    CClientNamedPipe signOutClient(ombrix::pipes::kBrokerPipeName, nullptr, ombrix::pipes::kLargestRequestSize);
    const Bytes filterOff = Dword(0);
    // Given its four bytes before the fork, so the child can write its number without allocating.
    Bytes ownNumber(4);
    // Brings the child's two answers back, as what it writes to its own memory is not seen here.
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(answer[0]);
        // Starts with a value that is neither success nor the expected refusal, so a request that
        // got no answer cannot pass for one that did.
        std::uint32_t replies[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        filterClient.SendMessageW(6, 4, filterOff.data(), replies[0]);
        ombrix::platform::base::PutU32(ownNumber.data(), static_cast<std::uint32_t>(::getpid()));
        // Needs no trust, just the sender's own number, so it works for a process whose filter
        // request is refused.
        signOutClient.SendMessageW(12, 4, ownNumber.data(), replies[1]);
        (void)!::write(answer[1], replies, sizeof replies);
        ::_exit(0);
    }
    ::close(answer[1]);
    std::uint32_t replies[2] = {};
    // The parent's writing end is closed by now, so a child that died early makes this read return
    // 0 and the check fail, where it would otherwise wait for good.
    EXPECT_EQ(::read(answer[0], replies, sizeof replies), static_cast<ssize_t>(sizeof replies));
    ::close(answer[0]);
    ::waitpid(other, nullptr, 0);
    EXPECT_EQ(replies[0], win32::kErrorAccessDenied) << "the filter stopped";
    EXPECT_EQ(replies[1], win32::kErrorSuccess) << "its own sign-out";
    // Backs up the answer above: the refused request did not reach the filter either.
    EXPECT_EQ(Calls{}, m_spLog->Take());
    EXPECT_EQ(m_spSignOut->Take(), std::vector<pid_t>{other});

    // After the stop nobody listens.
    EXPECT_TRUE(m_spBroker->Stop());
    std::uint32_t reply = 0;
    EXPECT_NE(win32::kErrorSuccess, send(5, Dword(1), reply));
    // These two come from the stop. The request sent after it would have added a Start had anyone
    // taken it.
    EXPECT_EQ((Calls{"StopAll", "Unblock"}), m_spLog->Take());
}

}  // namespace

// The class connector against the scripted teacher over loopback: every PDU
// the pupil writes is checked byte for byte on the teacher's side, and every
// message the connector passes up to its controller on the other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/messages/COmbrixConnectionState.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageDataContainer.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/control/COmbrixStudentClassConnectorManager.h"
#include "session/sockets/OmbrixErrorCodes.h"
#include "tests/support/screen_peer/OmbrixDemoStream.h"
#include "tests/support/OmbrixFakeStudentData.h"
#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixMessageList.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "platform/screen/OmbrixScreen.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "platform/screen/OmbrixSyntheticScreen.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "tests/support/fake_teacher/OmbrixTeacherSession.h"
#include "tests/support/OmbrixRecord.h"
#include "tests/support/OmbrixTestLatch.h"

using ombrix::control::IOmbrixClassroomEvents;
using ombrix::control::COmbrixStudentClassConnectorManager;

using ombrix::sockets::ErrorCode;
using ombrix::sockets::COmbrixSocketFactory;

using namespace ombrix::messages;

using namespace ombrix::test;
using ombrix::platform::logging::CLogCapture;
using MessagePtr = std::shared_ptr<COmbrixMessageBase>;

namespace {

constexpr int kConnected = COmbrixConnectionState::Connected;
constexpr int kConnecting = COmbrixConnectionState::Connecting;
constexpr int kDisconnected = COmbrixConnectionState::Disconnected;
constexpr int kDisconnecting = COmbrixConnectionState::Disconnecting;

// The controller's side: records what the connector passes up and can hold
// the connector's worker inside one call, so that a test queues what it
// needs behind a known state.
class CUpRecorder : public IOmbrixClassroomEvents {
public:
    bool OnDiscoveryMessageReceived(const MessagePtr&) override { return false; }
    // The hook runs after the message is recorded, outside the lock.
    bool OnClassroomMessageReceived(const MessagePtr& spMessage) override
    {
        std::function<void(const MessagePtr&)> fnHook;
        m_record.Update([&](std::vector<MessagePtr>& messages) {
            messages.push_back(spMessage);
            fnHook = m_fnHook;
        });
        if (fnHook) {
            fnHook(spMessage);
        }
        return true;
    }

    void SetHook(std::function<void(const MessagePtr&)> fnHook)
    {
        m_record.Update([&](std::vector<MessagePtr>&) { m_fnHook = std::move(fnHook); });
    }

    std::vector<MessagePtr> All() const { return m_record.All(); }
    std::vector<std::uint32_t> Types() const { return TypesOf(All()); }
    // Connection states passed up, in order.
    std::vector<int> States() const { return StatesIn(All()); }
    template <class T>
    std::vector<std::shared_ptr<T>> Of() const
    {
        return MessagesOf<T>(All());
    }
    bool WaitForCount(std::uint32_t nType, std::size_t n) const
    {
        return m_record.WaitUntil([&](const MessageList& messages) { return CountOfType(messages, nType) >= n; });
    }
    bool WaitForState(int nState, std::size_t n = 1) const
    {
        return m_record.WaitUntil([&](const MessageList& messages) {
            const std::vector<int> states = StatesIn(messages);
            return static_cast<std::size_t>(std::count(states.begin(), states.end(), nState)) >= n;
        });
    }
    void Clear() { m_record.Clear(); }

private:
    static std::vector<int> StatesIn(const MessageList& messages)
    {
        std::vector<int> states;
        for (const auto& spState : MessagesOf<COmbrixEventConnectionState>(messages)) {
            states.push_back(static_cast<int>(spState->nState));
        }
        return states;
    }

    CRecord<MessagePtr> m_record;
    std::function<void(const MessagePtr&)> m_fnHook;  // guarded by m_record's lock
};

MessagePtr NetworkError(NetworkErrorSource eSource, NetworkErrorCategory eCategory, ErrorCode eCode)
{
    auto spError = std::dynamic_pointer_cast<COmbrixEventNetworkError>(
        COmbrixMessageFactory::Create(ombrix::msg::EventNetworkError));
    spError->m_eErrorSource = eSource;
    spError->m_eErrorCategory = eCategory;
    spError->m_nErrorCode = static_cast<std::int32_t>(eCode);
    spError->m_strErrorDescription = "injected";
    return spError;
}

MessagePtr McsError(NetworkErrorCategory eCategory, ErrorCode eCode = ErrorCode::eConnectionReset)
{
    return NetworkError(NetworkErrorSource::eMCSConnection, eCategory, eCode);
}

std::uint32_t TypeOf(const Bytes& frame)
{
    return frame[8] | (static_cast<std::uint32_t>(frame[9]) << 8);
}

// A port on 127.0.0.1 where nothing listens.
std::uint16_t ClosedPort()
{
    CFakeTeacher probe;
    return probe.Port();
}

// Lets the connector go as its controller does: its threads end here first,
// so that nothing of it outlives the test, wherever its last reference drops.
void Release(std::shared_ptr<COmbrixStudentClassConnectorManager>& spConnector)
{
    if (spConnector) {
        spConnector->Shutdown();
        spConnector.reset();
    }
}

// Another connector with a teacher of its own and a recorder of what it
// passes up, joined.
struct CJoinedSession {
    CFakeTeacher teacher;
    CTeacherSession session{teacher};
    std::shared_ptr<CUpRecorder> spUp = std::make_shared<CUpRecorder>();
    std::shared_ptr<COmbrixStudentClassConnectorManager> spConnector;

    ~CJoinedSession() { Release(spConnector); }
};

class ClassConnector : public ::testing::Test {
protected:
    std::unique_ptr<CJoinedSession> JoinAnother()
    {
        auto spJoined = std::make_unique<CJoinedSession>();
        m_spData->Update([&](CFakeStudentData::Values& v) { v.nConnectorPort = spJoined->teacher.Port(); });
        spJoined->spConnector =
            std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), m_spData);
        spJoined->spConnector->AddEventsHandler(spJoined->spUp);
        EXPECT_TRUE(spJoined->spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Room"));
        EXPECT_TRUE(spJoined->session.Join(cmd::StudentDataFields{})) << spJoined->session.Failure();
        EXPECT_TRUE(spJoined->spUp->WaitForState(kConnected));
        return spJoined;
    }

    ClassConnector() { MakeConnector(); }
    ~ClassConnector() override { Release(m_spConnector); }

    void MakeConnector(std::uint32_t nTimeout = COmbrixStudentClassConnectorManager::kDefaultTimeout)
    {
        m_spData->Update([&](CFakeStudentData::Values& v) {
            v.nConnectorPort = m_teacher.Port();
            v.nThumbnailPort = ClosedPort();
        });
        m_spConnector =
            std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), m_spData, nTimeout);
        m_spConnector->AddEventsHandler(m_spUp);
    }

    void Connect() { ASSERT_TRUE(m_spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Room")); }

    void Join()
    {
        Connect();
        ASSERT_TRUE(m_session.Join(cmd::StudentDataFields{})) << m_session.Failure();
        ASSERT_TRUE(m_spUp->WaitForState(kConnected));
        ASSERT_EQ(m_spConnector->GetConnectionState(), kConnected);
    }

    // Holds the connector's worker inside the passing up of a Control
    // command until the returned latch is set; what the test queues
    // meanwhile is taken after it.
    std::shared_ptr<CLatch> HoldWorker()
    {
        auto spRelease = std::make_shared<CLatch>();
        auto spHeld = std::make_shared<CLatch>();
        m_spUp->SetHook([spRelease, spHeld](const MessagePtr& spMessage) {
            if (spMessage->GetType() == ombrix::msg::Control) {
                spHeld->Set();
                spRelease->Wait();
            }
        });
        m_teacher.Send(m_session.Command(cmd::Control(1)), "control");
        EXPECT_TRUE(spHeld->Wait());
        return spRelease;
    }

    // Sends a LockKeyboard and reads its confirmation: every earlier command
    // has been handled, and nothing was sent for them in between.
    void Settle(const std::string& what)
    {
        m_teacher.Send(m_session.Command(cmd::Empty(30)), "marker after " + what)
            .Expect(m_session.Confirm(30), "marker's confirmation after " + what);
    }

    CFakeTeacher m_teacher;
    CTeacherSession m_session{m_teacher};
    std::shared_ptr<CFakeStudentData> m_spData = std::make_shared<CFakeStudentData>();
    std::shared_ptr<CUpRecorder> m_spUp = std::make_shared<CUpRecorder>();
    std::shared_ptr<COmbrixStudentClassConnectorManager> m_spConnector;
};

// ---------------------------------------------------------------------------
// The session

TEST_F(ClassConnector, JoinsByteForByteAndReportsConnectedOnce)
{
    Join();
    // The node id holds the process id in its high half.
    EXPECT_EQ(static_cast<std::uint64_t>(m_session.PupilNode()) >> 32, static_cast<std::uint64_t>(::getpid()));
    EXPECT_EQ(m_spUp->Types(), (std::vector<std::uint32_t>{ombrix::msg::EventConnectionState}));
    EXPECT_EQ(m_spUp->States(), (std::vector<int>{kConnected}));
}

TEST_F(ClassConnector, StudentDataCarriesTheProvidersValues)
{
    const struct {
        const char* name;
        std::u16string nickname;
    } cases[] = {{"with a nickname", u"Zoe"}, {"without one: the user name", u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeTeacher teacher;
        CTeacherSession session(teacher, 1234);
        auto spData = std::make_shared<CFakeStudentData>();
        spData->Update([&](CFakeStudentData::Values& v) {
            v.nConnectorPort = teacher.Port();
            v.nThumbnailPort = ClosedPort();
            v.strUserName = u"Ann Pupil";
            v.strNickname = c.nickname;
            v.strMachineName = u"LAB-07";
            v.strMachineId = "0123456789abcdef";
            v.strOSName = u"Debian";
            v.strAppVersion = "3.4.5.6";
            v.nAppBuild = 5;
        });
        auto spConnector = std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), spData);
        ASSERT_TRUE(spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Physics \u00e9"));
        cmd::StudentDataFields fields;
        fields.userName = u"Ann Pupil";
        fields.nickname = c.nickname;
        fields.classroomName = u"Physics \u00e9";
        fields.machineName = u"LAB-07";
        fields.machineId = "0123456789abcdef";
        fields.osName = u"Debian";
        fields.appVersion = "3.4.5.6";
        fields.appBuild = 5;
        EXPECT_TRUE(session.Join(fields)) << session.Failure();
        Release(spConnector);
    }
}

TEST_F(ClassConnector, RefusesWhatItsStateDoesNotAllow)
{
    CLogCapture log;
    auto spContainer = COmbrixMessageFactory::Create(ombrix::msg::DataContainer);
    EXPECT_FALSE(m_spConnector->SendData(spContainer));
    EXPECT_TRUE(log.Has("COmbrixStudentClassConnectorManager::SendData - current connection state is Disconnected", 0));
    EXPECT_TRUE(m_spConnector->DisconnectClassroom());
    EXPECT_TRUE(log.Has(
        "COmbrixStudentClassConnectorManager::DisconnectClassroom - current connection state is Disconnected", 0));

    Connect();
    ASSERT_TRUE(m_session.ReadConnectRequest()) << m_session.Failure();
    // A second join while joining changes nothing: the join goes on.
    EXPECT_TRUE(m_spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Other"));
    EXPECT_TRUE(
        log.Has("COmbrixStudentClassConnectorManager::ConnectClassroom - current connection state is Connecting", 0));
    EXPECT_EQ(m_spConnector->GetConnectionState(), kConnecting);

    // A local event with no session to send it on.
    auto spLocal = COmbrixMessageFactory::Create(ombrix::msg::EventLocal);
    CFakeTeacher idle;
    auto spIdle = std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), m_spData);
    ASSERT_TRUE(spIdle->QueueMessage(spLocal));
    EXPECT_TRUE(WaitUntil([&] {
        return log.Has(
            "COmbrixStudentClassConnectorManager::ProcessMessageQueue - failed to process message "
            "COmbrixEventLocal",
            3);
    }));
    Release(spIdle);
}

TEST_F(ClassConnector, SendsTheHostsDataOnTheClassChannel)
{
    Join();
    auto spContainer = std::dynamic_pointer_cast<COmbrixMessageDataContainer>(
        COmbrixMessageFactory::Create(ombrix::msg::DataContainer));
    const Bytes nickname = cmd::Utf16(u"Zoe");
    spContainer->SetType(1);
    spContainer->SetData(static_cast<std::uint32_t>(nickname.size()), nickname.data());
    m_teacher.Expect(m_session.FromPupil(kClassChannel, cmd::DataContainer(1, nickname)), "nickname");
    EXPECT_TRUE(m_spConnector->SendData(spContainer));
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
}

// ---------------------------------------------------------------------------
// Routing and confirmations

TEST_F(ClassConnector, ConfirmsCommandsAsTheTableSays)
{
    Join();
    const std::uint16_t own = m_session.UserId();
    const struct {
        const char* name;
        Bytes command;
        bool confirmed;
        std::uint16_t channel;  // of the confirmation
        bool passedUp;
    } cases[] = {
        {"LockKeyboard", cmd::Empty(30), true, kClassChannel, true},
        {"LockKeyboardStop", cmd::Empty(31), true, kClassChannel, true},
        {"BlankScreenText", cmd::BlankScreenText({}), true, kClassChannel, true},
        {"BlankScreenImage", cmd::BlankScreenImage(u"bell.png"), true, kClassChannel, true},
        {"BlankScreenStop", cmd::Empty(34), true, kClassChannel, true},
        {"WebFilterStart", cmd::Empty(35), true, kClassChannel, true},
        {"WebFilterStop", cmd::Empty(36), true, kClassChannel, true},
        // Without a demo: passed up and confirmed on the channel it came on.
        {"DemoStop", cmd::Empty(51), true, own, true},
        // Never confirmed.
        {"DataContainer", cmd::DataContainer(2, cmd::Utf16(u"https://example.org/")), false, 0, true},
        {"Control", cmd::Control(5), false, 0, true},
        {"RemoteControlStop", cmd::Empty(71), false, 0, true},
        {"FrameSend, which the connector does not know", CWireWriter().U16(9).U32(3).U8(1).U8(2).U8(3).Frame(41), false,
         0, true},
        // Refused without their engine: neither passed up nor confirmed.
        {"DemoSetPreferences", cmd::DemoSetPreferences(1), false, 0, false},
        {"ShowcaseStop", cmd::Empty(66), false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_spUp->Clear();
        const std::uint32_t type = TypeOf(c.command);
        m_teacher.Send(m_session.Command(c.command), c.name);
        if (c.confirmed) {
            m_teacher.Expect(m_session.Confirm(type, c.channel), std::string("confirmation of ") + c.name);
        }
        Settle(c.name);
        ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
        std::vector<std::uint32_t> want;
        if (c.passedUp) {
            want.push_back(type);
        }
        want.push_back(ombrix::msg::LockKeyboard);
        EXPECT_EQ(m_spUp->Types(), want);
    }
}

TEST_F(ClassConnector, AConfirmationGoesOutAlsoWhenTheControllerRefuses)
{
    struct CRefuser : IOmbrixClassroomEvents {
        bool OnDiscoveryMessageReceived(const MessagePtr&) override { return false; }
        bool OnClassroomMessageReceived(const MessagePtr&) override { return false; }
    };
    auto spRefuser = std::make_shared<CRefuser>();
    m_spConnector->AddEventsHandler(spRefuser);
    Join();
    m_teacher.Send(m_session.Command(cmd::BlankScreenText({})), "attention")
        .Expect(m_session.Confirm(32), "its confirmation");
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
}

// ---------------------------------------------------------------------------
// Network errors

TEST_F(ClassConnector, AnAbruptCloseGivesOneDisconnectedThenTheError)
{
    Join();
    // The close comes up twice (the read's completion, then the read); with
    // the worker held both are queued before either is judged.
    CLogCapture log;
    const auto spRelease = HoldWorker();
    m_teacher.Close();
    ASSERT_TRUE(WaitUntil([&] {
        return log.HasPrefix("COmbrixBaseSocket::HandleNetworkError on ") &&
               log.CountPrefix("COmbrixBaseSocket::HandleNetworkError on ") >= 2;
    }));
    m_spUp->Clear();
    ASSERT_TRUE(m_spConnector->QueueMessage(COmbrixMessageFactory::Create(ombrix::msg::Control)));
    spRelease->Set();
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::Control, 1));
    EXPECT_EQ(m_spUp->Types(), (std::vector<std::uint32_t>{ombrix::msg::EventConnectionState,
                                                           ombrix::msg::EventNetworkError, ombrix::msg::Control}));
    EXPECT_EQ(m_spUp->States(), (std::vector<int>{kDisconnected}));
    auto spError = m_spUp->Of<COmbrixEventNetworkError>().at(0);
    EXPECT_EQ(spError->m_eErrorSource, NetworkErrorSource::eClassConnectorEngine);
    EXPECT_EQ(spError->m_eErrorCategory, NetworkErrorCategory::eReceiveCompletion);
    EXPECT_EQ(spError->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eEOF));
    EXPECT_TRUE(
        log.HasPrefix("COmbrixStudentClassConnectorManager::HandleNetworkError from "
                      "NetworkErrorSource::eMCSConnection and NetworkErrorCategory::eReceive engine state "
                      "[Disconnected]",
                      1));
    EXPECT_EQ(m_spConnector->GetConnectionState(), kDisconnected);
}

TEST_F(ClassConnector, ARefusedConnectEndsTheJoin)
{
    m_spData->Update([](CFakeStudentData::Values& v) { v.nConnectorPort = ClosedPort(); });
    Connect();
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::EventNetworkError, 1));
    EXPECT_EQ(m_spUp->Types(),
              (std::vector<std::uint32_t>{ombrix::msg::EventConnectionState, ombrix::msg::EventNetworkError}));
    EXPECT_EQ(m_spUp->States(), (std::vector<int>{kDisconnected}));
    auto spError = m_spUp->Of<COmbrixEventNetworkError>().at(0);
    EXPECT_EQ(spError->m_eErrorSource, NetworkErrorSource::eClassConnectorEngine);
    EXPECT_EQ(spError->m_eErrorCategory, NetworkErrorCategory::eConnect);
    EXPECT_EQ(spError->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eConnectionRefused));
    EXPECT_EQ(m_spConnector->GetConnectionState(), kDisconnected);
}

// An idle teacher is reported at each read's time-out, and the session
// stays; by the second one the join watchdog's wait has long passed, and it
// has left the session alone too.
TEST_F(ClassConnector, AnIdleTeacherTimesOutWithoutClosing)
{
    Release(m_spConnector);
    MakeConnector(1);
    Join();
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::EventNetworkError, 1));
    Settle("the first time-out");
    ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::EventNetworkError, 2));
    for (const auto& spError : m_spUp->Of<COmbrixEventNetworkError>()) {
        EXPECT_EQ(spError->m_eErrorSource, NetworkErrorSource::eClassConnectorEngine);
        EXPECT_EQ(spError->m_eErrorCategory, NetworkErrorCategory::eReceiveTimedOut);
    }
    EXPECT_EQ(m_spUp->States(), (std::vector<int>{kConnected}));
    Settle("the second time-out");
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    EXPECT_EQ(m_spConnector->GetConnectionState(), kConnected);
}

// The table by state, with errors queued behind a held worker so that each is
// judged in the state the test set up.
TEST_F(ClassConnector, JudgesErrorsByStateCategoryAndCode)
{
    using C = NetworkErrorCategory;
    const struct {
        const char* name;
        int state;
        MessagePtr error;
        std::vector<std::uint32_t> up;  // after the held Control
    } cases[] = {
        {"engine error while Connected",
         kConnected,
         NetworkError(NetworkErrorSource::eThumbnailsEngine, C::eSend, ErrorCode::eBrokenPipe),
         {}},
        {"bind error while Connected", kConnected, McsError(C::eBind), {}},
        {"open error while Connected", kConnected, McsError(C::eOpen), {}},
        {"send time-out while Connected",
         kConnected,
         McsError(C::eSendTimedOut, ErrorCode::eTimedOut),
         {ombrix::msg::EventNetworkError}},
        {"receive error while Connected",
         kConnected,
         McsError(C::eReceive),
         {ombrix::msg::EventConnectionState, ombrix::msg::EventNetworkError}},
        {"send error while Connected",
         kConnected,
         McsError(C::eSend),
         {ombrix::msg::EventConnectionState, ombrix::msg::EventNetworkError}},
        {"time-out code while Disconnecting", kDisconnecting, McsError(C::eReceive, ErrorCode::eTimedOut), {}},
        {"end of file while Disconnecting",
         kDisconnecting,
         McsError(C::eReceive, ErrorCode::eEOF),
         {ombrix::msg::EventConnectionState, ombrix::msg::EventNetworkError}},
        {"time-out category with a closing code while Disconnecting",
         kDisconnecting,
         McsError(C::eReceiveTimedOut, ErrorCode::eConnectionAborted),
         {ombrix::msg::EventConnectionState, ombrix::msg::EventNetworkError}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spJoined = JoinAnother();
        CFakeTeacher& teacher = spJoined->teacher;
        CTeacherSession& session = spJoined->session;
        const auto& spUp = spJoined->spUp;
        const auto& spConnector = spJoined->spConnector;

        auto spRelease = std::make_shared<CLatch>();
        auto spHeld = std::make_shared<CLatch>();
        spUp->SetHook([spRelease, spHeld](const MessagePtr& spMessage) {
            if (spMessage->GetType() == ombrix::msg::Control) {
                spHeld->Set();
                spRelease->Wait();
            }
        });
        teacher.Send(session.Command(cmd::Control(1)), "control");
        ASSERT_TRUE(spHeld->Wait());
        if (c.state == kDisconnecting) {
            // The leave is queued first; its close comes up only later. A
            // close for the error may cut its PDUs short on the wire.
            ASSERT_TRUE(spConnector->DisconnectClassroom());
        }
        spUp->Clear();
        ASSERT_TRUE(spConnector->OnIndication(c.error));
        ASSERT_TRUE(spConnector->QueueMessage(COmbrixMessageFactory::Create(ombrix::msg::Control)));
        spRelease->Set();
        ASSERT_TRUE(spUp->WaitForCount(ombrix::msg::Control, 1));
        // Up to the marker; a leave's own close may come up after it.
        std::vector<std::uint32_t> up = spUp->Types();
        up.erase(std::find(up.begin(), up.end(), ombrix::msg::Control), up.end());
        EXPECT_EQ(up, c.up);
        for (const auto& spError : spUp->Of<COmbrixEventNetworkError>()) {
            EXPECT_EQ(spError->m_eErrorSource, NetworkErrorSource::eClassConnectorEngine);
        }
    }
}

// The first session's connection may report once more after it was closed,
// when the next session is already being joined; that must not end it.
TEST_F(ClassConnector, ALateErrorOfAnEndedSessionLeavesTheNextAlone)
{
    Join();
    CFakeTeacher next;
    CTeacherSession session(next);
    m_spData->Update([&](CFakeStudentData::Values& v) { v.nConnectorPort = next.Port(); });
    // The close comes up twice (the read's completion, then the read), both
    // queued behind the held worker. The next join is asked for as soon as
    // the first has passed Disconnected up, so the second is taken while the
    // next join waits behind it.
    CLogCapture log;
    const auto spRelease = HoldWorker();
    m_teacher.Close();
    ASSERT_TRUE(WaitUntil(
        [&] { return log.CountPrefix("COmbrixBaseSocket::HandleNetworkError on ") >= 2; }));
    m_spUp->Clear();
    m_spUp->SetHook([this](const MessagePtr& spMessage) {
        auto spState = std::dynamic_pointer_cast<COmbrixEventConnectionState>(spMessage);
        if (spState && static_cast<int>(spState->nState) == kDisconnected) {
            EXPECT_TRUE(m_spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Room"));
        }
    });
    spRelease->Set();
    ASSERT_TRUE(session.ReadConnectRequest()) << session.Failure();
    m_spUp->SetHook(nullptr);
    EXPECT_TRUE(m_spConnector->OnSessionIndication(0, McsError(NetworkErrorCategory::eReceive, ErrorCode::eEOF)));
    EXPECT_TRUE(
        log.Has("COmbrixStudentClassConnectorManager::OnSessionIndication - dropped COmbrixEventNetworkError "
                "of an ended session.",
                1));
    // The rest of the join, with the connect request already read.
    next.Send(pdu::DomainConnectResponse(kTeacherNodeId, kClassDomain), "domain connect response")
        .Expect(pdu::ListNodes(kClassDomain, {session.PupilNode()}), "list nodes");
    EXPECT_TRUE(next.WaitDone()) << next.Failure();
    EXPECT_EQ(m_spConnector->GetConnectionState(), kConnecting);
    // The first session's end, once.
    EXPECT_EQ(m_spUp->Types(),
              (std::vector<std::uint32_t>{ombrix::msg::EventConnectionState, ombrix::msg::EventNetworkError}));
    EXPECT_EQ(m_spUp->States(), (std::vector<int>{kDisconnected}));
}

TEST_F(ClassConnector, ErrorsWhileDisconnectedAreOnlyLogged)
{
    CLogCapture log;
    ASSERT_TRUE(m_spConnector->OnIndication(McsError(NetworkErrorCategory::eReceive, ErrorCode::eEOF)));
    ASSERT_TRUE(m_spConnector->QueueMessage(COmbrixMessageFactory::Create(ombrix::msg::Control)));
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::Control, 1));
    EXPECT_EQ(m_spUp->Types(), (std::vector<std::uint32_t>{ombrix::msg::Control}));
    EXPECT_TRUE(
        log.Has("COmbrixStudentClassConnectorManager::HandleNetworkError from NetworkErrorSource::eMCSConnection "
                "and NetworkErrorCategory::eReceive engine state [Disconnected] error [injected]",
                1));
}

// ---------------------------------------------------------------------------
// Leaving and dismissal

TEST_F(ClassConnector, OwnLeaveSendsItsReasonAndIsDisconnectedOnlyOnceClosed)
{
    Join();
    // With the worker held the leave cannot be sent, so nothing can close
    // yet: the state read here is the one the call left, however the
    // threads are scheduled.
    const auto spRelease = HoldWorker();
    m_spUp->Clear();
    m_session.ExpectLeave(kOwnLeaveReason);
    ASSERT_TRUE(m_spConnector->DisconnectClassroom());
    EXPECT_EQ(m_spConnector->GetConnectionState(), kDisconnecting);
    spRelease->Set();
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    ASSERT_TRUE(m_spUp->WaitForState(kDisconnected));
    EXPECT_EQ(m_spUp->Types(), (std::vector<std::uint32_t>{ombrix::msg::EventConnectionState}));
    EXPECT_EQ(m_spConnector->GetConnectionState(), kDisconnected);
}

// A teacher that takes the connection and never answers: the pupil's leave
// ends the join at once (the watchdog here would wait an hour), whether the
// join's set-up ran already or not.
TEST_F(ClassConnector, ALeaveWhileJoiningEndsTheJoinAtOnce)
{
    const struct {
        const char* what;
        bool bConnected;  // the teacher took the connection before the leave
    } cases[] = {{"connected", true}, {"before the set-up", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeTeacher teacher;
        CTeacherSession session(teacher);
        auto spUp = std::make_shared<CUpRecorder>();
        m_spData->Update([&](CFakeStudentData::Values& v) { v.nConnectorPort = teacher.Port(); });
        auto spConnector =
            std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), m_spData, 1800);
        spConnector->AddEventsHandler(spUp);
        std::shared_ptr<CLatch> spRelease;
        if (!c.bConnected) {
            // The worker is held inside passing up a command, so the join's
            // set-up is queued behind the leave's.
            spRelease = std::make_shared<CLatch>();
            auto spHeld = std::make_shared<CLatch>();
            spUp->SetHook([spRelease, spHeld](const MessagePtr&) {
                spHeld->Set();
                spRelease->Wait();
            });
            ASSERT_TRUE(spConnector->QueueMessage(COmbrixMessageFactory::Create(ombrix::msg::Control)));
            ASSERT_TRUE(spHeld->Wait());
            spUp->SetHook(nullptr);
        }
        ASSERT_TRUE(spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Room"));
        if (c.bConnected) {
            ASSERT_TRUE(session.ReadConnectRequest()) << session.Failure();
            teacher.ExpectClosed();
        }
        spUp->Clear();
        ASSERT_TRUE(spConnector->DisconnectClassroom());
        EXPECT_NE(spConnector->GetConnectionState(), kConnecting);
        if (spRelease) {
            spRelease->Set();
        }
        ASSERT_TRUE(spUp->WaitForState(kDisconnected));
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
        EXPECT_EQ(spUp->States(), std::vector<int>{kDisconnected});
        EXPECT_EQ(spConnector->GetConnectionState(), kDisconnected);
        Release(spConnector);
    }
}

// The teacher answered and is granting a user id when the pupil leaves: the
// leave waits for the grant and goes out as after any join, or, when no
// grant comes, closes at the join's time limit.
TEST_F(ClassConnector, ALeaveWhileTheTeacherGrantsWaitsForTheUserId)
{
    for (const bool bGrants : {true, false}) {
        SCOPED_TRACE(bGrants ? "granted" : "never granted");
        CFakeTeacher teacher;
        CTeacherSession session(teacher);
        auto spUp = std::make_shared<CUpRecorder>();
        m_spData->Update([&](CFakeStudentData::Values& v) { v.nConnectorPort = teacher.Port(); });
        auto spConnector = std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(),
                                                                               m_spData, bGrants ? 1800 : 1);
        spConnector->AddEventsHandler(spUp);
        CLogCapture log;
        ASSERT_TRUE(spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Room"));
        ASSERT_TRUE(session.ReadConnectRequest()) << session.Failure();
        const std::int64_t node = session.PupilNode();
        teacher.Send(pdu::DomainConnectResponse(kTeacherNodeId, kClassDomain), "domain connect response")
            .Expect(pdu::ListNodes(kClassDomain, {node}), "list nodes")
            .Expect(pdu::UserIdRequest(node, kClassDomain), "user id request");
        ASSERT_TRUE(teacher.WaitDone()) << teacher.Failure();

        ASSERT_TRUE(spConnector->DisconnectClassroom());
        if (bGrants) {
            teacher.Send(pdu::UserIdResponse(node, kClassDomain, session.UserId()), "user id response")
                .Expect(pdu::ChannelJoinRequest(kClassDomain, node, session.UserId(), session.UserId()),
                        "channel join request")
                .ReadFrame("student data");
            session.ExpectLeave(kOwnLeaveReason);
        } else {
            teacher.ExpectClosed();
        }
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
        ASSERT_TRUE(spUp->WaitForState(kDisconnected));
        EXPECT_EQ(spUp->States(), std::vector<int>{kDisconnected}) << "never Connected";
        EXPECT_EQ(log.HasPrefix("COmbrixStudentClassConnectorManager::OnJoinWatchdog - the classroom at 127.0.0.1 "
                                "granted no user id to leave with",
                                2),
                  !bGrants);
        Release(spConnector);
    }
}

TEST_F(ClassConnector, DismissalReasonsAreMappedUpAndEchoedBack)
{
    const struct {
        std::int32_t teacherReason;
        std::uint32_t hostReason;
    } cases[] = {{static_cast<std::int32_t>(0xC0650078), 3},
                 {static_cast<std::int32_t>(0xC065007B), 2},
                 {static_cast<std::int32_t>(0xC065007E), 4},
                 {0x2A, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.teacherReason);
        const auto spJoined = JoinAnother();
        CFakeTeacher& teacher = spJoined->teacher;
        CTeacherSession& session = spJoined->session;
        const auto& spUp = spJoined->spUp;
        spUp->Clear();

        teacher.Send(pdu::DomainDisconnect(kTeacherNodeId, kClassDomain, c.teacherReason), "dismissal");
        session.ExpectLeave(c.teacherReason);
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
        ASSERT_TRUE(spUp->WaitForState(kDisconnected));
        EXPECT_EQ(spUp->Types(),
                  (std::vector<std::uint32_t>{ombrix::msg::EventStudentDismissed, ombrix::msg::EventConnectionState}));
        EXPECT_EQ(spUp->Of<COmbrixEventStudentDismissed>().at(0)->nReason, c.hostReason);
    }
}

TEST_F(ClassConnector, ADismissalBeforeAUserIdClosesAtOnce)
{
    Connect();
    ASSERT_TRUE(m_session.ReadConnectRequest()) << m_session.Failure();
    m_teacher
        .Send(pdu::DomainDisconnect(kTeacherNodeId, kClassDomain, static_cast<std::int32_t>(0xC065007B)),
              "dismissal while joining")
        .ExpectClosed();
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    ASSERT_TRUE(m_spUp->WaitForState(kDisconnected));
    EXPECT_EQ(m_spUp->Types(),
              (std::vector<std::uint32_t>{ombrix::msg::EventStudentDismissed, ombrix::msg::EventConnectionState}));
    EXPECT_EQ(m_spUp->Of<COmbrixEventStudentDismissed>().at(0)->nReason, 2u);
    EXPECT_EQ(m_spConnector->GetConnectionState(), kDisconnected);
}

// ---------------------------------------------------------------------------
// The join watchdog

TEST_F(ClassConnector, WatchdogEndsAJoinTheTeacherNeverAnswers)
{
    Release(m_spConnector);
    MakeConnector(1);
    CLogCapture log;
    Connect();
    ASSERT_TRUE(m_session.ReadConnectRequest()) << m_session.Failure();
    m_teacher.ExpectClosed();
    ASSERT_TRUE(m_spUp->WaitForState(kDisconnected));
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::EventNetworkError, 2));
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    // The read time-out came first and left the join alone; the watchdog's
    // close then reports what a refused connect would.
    const auto types = m_spUp->Types();
    EXPECT_EQ(types, (std::vector<std::uint32_t>{ombrix::msg::EventNetworkError, ombrix::msg::EventConnectionState,
                                                 ombrix::msg::EventNetworkError}));
    auto spError = m_spUp->Of<COmbrixEventNetworkError>().back();
    EXPECT_EQ(spError->m_eErrorSource, NetworkErrorSource::eClassConnectorEngine);
    EXPECT_EQ(spError->m_eErrorCategory, NetworkErrorCategory::eConnect);
    EXPECT_EQ(spError->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eConnectionRefused));
    EXPECT_TRUE(
        log.HasPrefix("COmbrixStudentClassConnectorManager::OnJoinWatchdog - the classroom at 127.0.0.1 did "
                      "not come up within 2 seconds",
                      2));
}

TEST_F(ClassConnector, WatchdogEndsAJoinWhoseSetUpFailed)
{
    // Without a data provider the session cannot even be set up.
    auto spGone = std::make_shared<CFakeStudentData>();
    auto spConnector = std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), spGone, 1);
    spConnector->AddEventsHandler(m_spUp);
    spGone.reset();
    CLogCapture log;
    ASSERT_TRUE(spConnector->ConnectClassroom(CFakeTeacher::Address(), u"Room"));
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::EventNetworkError, 1));
    EXPECT_TRUE(log.Has("COmbrixStudentClassConnectorManager::Initialize - student data interface not found.", 3));
    EXPECT_EQ(m_spUp->Types(),
              (std::vector<std::uint32_t>{ombrix::msg::EventConnectionState, ombrix::msg::EventNetworkError}));
    EXPECT_EQ(spConnector->GetConnectionState(), kDisconnected);
    Release(spConnector);
}

TEST_F(ClassConnector, ReleasingTheConnectorLetsTheSessionGoWithoutADisconnect)
{
    Join();
    m_teacher.ExpectClosed();
    Release(m_spConnector);
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
}

// ---------------------------------------------------------------------------
// The screen engines

using screen::CScreenPeerConnection;
using screen::CScreenPeerListener;
using screen::CWireFrame;

// The remote-control port as the start message carries it.
std::uint16_t WirePort(std::uint16_t nPort)
{
    return static_cast<std::uint16_t>((nPort << 8) | (nPort >> 8));
}

class ClassConnectorEngines : public ClassConnector {
protected:
    ClassConnectorEngines()
    {
        ombrix::platform::screen::SetScreen(
            std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(320, 180));
        Release(m_spConnector);
        m_spData->Update([&](CFakeStudentData::Values& v) { v.nThumbnailPort = m_thumbnails.Port(); });
        m_spConnector = std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), m_spData);
        m_spConnector->AddEventsHandler(m_spUp);
    }

    // Sends the command and reads back what the table says, then settles.
    void Command(const Bytes& command, const char* what, bool bConfirmed, std::uint16_t nChannel = kClassChannel)
    {
        CommandConfirmedAs(command, what, bConfirmed ? TypeOf(command) : 0, nChannel);
    }
    // The same with the confirmation of another command type (none for 0).
    void CommandConfirmedAs(const Bytes& command, const char* what, std::uint32_t nConfirmed, std::uint16_t nChannel)
    {
        m_teacher.Send(m_session.Command(command), what);
        if (nConfirmed != 0) {
            m_teacher.Expect(m_session.Confirm(nConfirmed, nChannel), std::string("confirmation of ") + what);
        }
        Settle(what);
        ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    }
    // A live view start, asked again while the thumbnails engine drops it:
    // the first thumbnail is queued just before the engine counts itself
    // connected, so a start that follows the connection at once may find it
    // still connecting, as one from a teacher that asks too early.
    void StartLiveView()
    {
        for (int n = 0; n < 100; ++n) {
            CLogCapture log;
            Command(cmd::LiveViewStart(3, 10), "live view start", false);
            if (!log.HasPrefix("COmbrixThumbnailSenderEngine::EnableLiveView - current state is ")) {
                return;
            }
        }
        ADD_FAILURE() << "the thumbnails engine never connected";
    }
    std::vector<std::uint32_t> CommandsUp() const
    {
        std::vector<std::uint32_t> types;
        for (std::uint32_t type : m_spUp->Types()) {
            if (type != ombrix::msg::LockKeyboard && type != ombrix::msg::EventConnectionState &&
                type != ombrix::msg::EventNetworkError) {
                types.push_back(type);
            }
        }
        return types;
    }

    CScreenPeerListener m_thumbnails;
};

TEST_F(ClassConnectorEngines, ThumbnailsAndLiveViewReachTheTeacher)
{
    Join();
    auto spThumbnails = m_thumbnails.Accept();
    ASSERT_TRUE(spThumbnails);
    // The first thumbnail comes unasked, in the pupil's name.
    ASSERT_TRUE(spThumbnails->WaitFrames(1));
    screen::CFrameSend first;
    ASSERT_TRUE(screen::Parse(spThumbnails->Frames().at(0), first));
    EXPECT_EQ(first.nMCSId, m_session.UserId());

    Command(cmd::FrameRequest(160, 90, 50), "frame request", false);
    std::size_t index = 0;
    ASSERT_TRUE(spThumbnails->WaitType(screen::type::FrameSend, 1, index));
    Command(cmd::LiveViewStart(3, 10), "live view start", false);
    ASSERT_TRUE(spThumbnails->WaitType(screen::type::LiveViewFrameSend, 0, index));
    Command(cmd::Empty(ombrix::msg::LiveViewStop), "live view stop", false);
    EXPECT_EQ(CommandsUp(), (std::vector<std::uint32_t>{ombrix::msg::FrameRequest, ombrix::msg::LiveViewStart,
                                                        ombrix::msg::LiveViewStop}));

    // The session's close ends the thumbnails' connection too.
    m_session.ExpectLeave(kOwnLeaveReason);
    ASSERT_TRUE(m_spConnector->DisconnectClassroom());
    EXPECT_TRUE(spThumbnails->WaitClosed());
    EXPECT_TRUE(m_spUp->WaitForState(kDisconnected));
}

TEST_F(ClassConnectorEngines, RemoteControlListensForTheTeacherAlone)
{
    Join();
    const std::uint16_t nPort = ClosedPort();
    Command(cmd::RemoteControlStart(0, WirePort(nPort), 0, 9), "remote control start", true);
    // A second start while it runs is refused: not passed up, not confirmed.
    CLogCapture log;
    Command(cmd::RemoteControlStart(0, WirePort(nPort), 0, 9), "second start", false);
    EXPECT_TRUE(log.Has("COmbrixStudentClassConnectorManager::StartRemoteControlEngine - engine already running.", 2));

    // Another machine is turned away; the teacher's two connections are
    // served and what the teacher steers with comes up.
    auto spStranger = CScreenPeerConnection::Connect(nPort, "127.0.0.2");
    ASSERT_TRUE(spStranger);
    EXPECT_TRUE(spStranger->WaitClosed());
    auto spInput = CScreenPeerConnection::Connect(nPort);
    auto spScreen = CScreenPeerConnection::Connect(nPort);
    ASSERT_TRUE(spInput && spScreen);
    std::size_t index = 0;
    ASSERT_TRUE(spScreen->WaitType(screen::type::Activate, 0, index));
    ASSERT_TRUE(spInput->Send(cmd::HookCommand(2, (20u << 16) | 10u, 0, 0)));
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::RemoteControlHookCommand, 1));

    Command(cmd::Empty(ombrix::msg::RemoteControlStop), "remote control stop", false);
    EXPECT_TRUE(spScreen->WaitClosed());
    EXPECT_EQ(CommandsUp(),
              (std::vector<std::uint32_t>{ombrix::msg::RemoteControlStart, ombrix::msg::RemoteControlHookCommand,
                                          ombrix::msg::RemoteControlStop}));
}

TEST_F(ClassConnectorEngines, ARemoteControlListenFailureKeepsTheEngineUntilStopped)
{
    Join();
    // The port is taken: the start fails and is neither passed up nor
    // confirmed, and the engine stays until it is stopped.
    CFakeTeacher occupant;
    CLogCapture log;
    Command(cmd::RemoteControlStart(0, WirePort(occupant.Port()), 0, 9), "start on a taken port", false);
    EXPECT_TRUE(
        log.Has("COmbrixStudentClassConnectorManager::StartRemoteControlEngine - cannot connect to target.", 3));
    Command(cmd::RemoteControlStart(0, WirePort(ClosedPort()), 0, 9), "start while the failed one stays", false);
    EXPECT_TRUE(log.Has("COmbrixStudentClassConnectorManager::StartRemoteControlEngine - engine already running.", 2));
    // The engine that never listened reports its stop as failed; it is
    // released all the same.
    Command(cmd::Empty(ombrix::msg::RemoteControlStop), "stop", false);
    EXPECT_TRUE(log.Has("COmbrixScreenTilesEngine::StopRemoteControlEngine - cannot disconnect from target.", 3));
    Command(cmd::RemoteControlStart(0, WirePort(ClosedPort()), 0, 9), "start after the stop", true);
    EXPECT_EQ(CommandsUp(), (std::vector<std::uint32_t>{ombrix::msg::RemoteControlStart}));
}

// Released with its engines running, the connector leaves no thread of its
// own or of an engine behind: each engine is waited for through its end
// signal, not found gone by polling.
TEST_F(ClassConnectorEngines, ReleasedWithItsEnginesRunningLeavesNoThreadBehind)
{
    Release(m_spConnector);
    // The I/O threads and the task pool are the process's, started once.
    ombrix::test::TestSockets()->CreateSocket(COmbrixSocketFactory::kTCPSocket);
    ombrix::platform::threads::COmbrixTaskPool::Shared();
    const std::set<int> before = ThreadIds();
    m_spConnector = std::make_shared<COmbrixStudentClassConnectorManager>(ombrix::test::TestSockets(), m_spData);
    m_spConnector->AddEventsHandler(m_spUp);
    Join();
    auto spThumbnails = m_thumbnails.Accept();
    ASSERT_TRUE(spThumbnails);
    StartLiveView();
    std::size_t index = 0;
    ASSERT_TRUE(spThumbnails->WaitType(screen::type::LiveViewFrameSend, 0, index));
    Command(cmd::RemoteControlStart(0, WirePort(ClosedPort()), 0, 9), "remote control start", true);
    const std::set<int> started = ThreadsStartedSince(before);
    EXPECT_GE(started.size(), 3u) << "the connector's worker and two engines' workers at least";
    m_spConnector.reset();  // not shut down first: the last reference alone
    spThumbnails.reset();
    EXPECT_TRUE(WaitThreadsEnded(started));
}

// ---------------------------------------------------------------------------
// The demo receiver and the showcase sender

constexpr std::uint32_t kDemoId = 0x00C0FFEE;
// Where the teacher's demo start says its sender is; the receiver connects to
// the session's teacher instead.
constexpr std::uint32_t kElsewhere = 0x0900007F;  // 127.0.0.9

// The connection a demo receiver opened to the test peer, once it named the
// demo it wants; empty otherwise.
std::unique_ptr<CScreenPeerConnection> AcceptViewer(CScreenPeerListener& sender, std::uint32_t nViewerId,
                                                    std::uint32_t nDemoId)
{
    auto spConn = sender.Accept();
    std::size_t index = 0;
    screen::CConnectRequest request;
    if (!spConn || !spConn->WaitType(screen::type::ConnectRequest, 0, index) ||
        !screen::Parse(spConn->Frames().at(index), request)) {
        ADD_FAILURE() << "no demo receiver connected";
        return nullptr;
    }
    EXPECT_EQ(request.nSourceId, nViewerId);
    EXPECT_EQ(request.nTargetId, nDemoId);
    return spConn;
}

class ClassConnectorDemo : public ClassConnectorEngines {
protected:
    // Joins and starts the teacher's demo, which is confirmed to the teacher's
    // own user id; the receiver's connection to the demo sender.
    std::unique_ptr<CScreenPeerConnection> JoinAndStartDemo(std::uint16_t nOption = 0)
    {
        Join();
        Command(cmd::DemoStart(nOption, kElsewhere, m_demoSender.Port(), kDemoId), "demo start", true,
                kTeacherUserId);
        return AcceptViewer(m_demoSender, m_session.UserId(), kDemoId);
    }

    CScreenPeerListener m_demoSender;
};

TEST_F(ClassConnectorDemo, ADemoRunsFromStartToStop)
{
    auto spConn = JoinAndStartDemo(1);
    ASSERT_TRUE(spConn);

    CLogCapture log;
    Command(cmd::DemoStart(0, kElsewhere, m_demoSender.Port(), kDemoId), "second demo start", false);
    EXPECT_TRUE(log.Has("COmbrixStudentClassConnectorManager::StartDemoEngine - demo engine already running.", 2));

    // What the demo shows comes up: the cursor, then the frame.
    ASSERT_TRUE(spConn->Send(screen::DemoUpdate(screen::DesktopLikePicture(128, 64), {10, 20})));
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::EventUpdateFrame, 1));
    const auto spFrame = m_spUp->Of<COmbrixEventUpdateFrame>().at(0);
    ASSERT_TRUE(spFrame->m_pFrame);
    EXPECT_EQ(spFrame->m_pFrame->GetWidth(), 128);
    EXPECT_EQ(spFrame->m_pFrame->GetHeight(), 64);
    const auto spMove = m_spUp->Of<COmbrixMessageDemoMoveCursor>().at(0);
    EXPECT_EQ(spMove->m_nXPosition, 10);
    EXPECT_EQ(spMove->m_nYPosition, 20);

    // Preferences are passed up, never confirmed; the stop is confirmed on
    // the channel it came on and ends the receiver's connection.
    Command(cmd::DemoSetPreferences(0), "demo preferences", false);
    Command(cmd::Empty(ombrix::msg::DemoStop), "demo stop", true, m_session.UserId());
    EXPECT_TRUE(spConn->WaitClosed());
    EXPECT_EQ(CommandsUp(), (std::vector<std::uint32_t>{ombrix::msg::DemoStart, ombrix::msg::DemoMoveCursor,
                                                        ombrix::msg::EventUpdateFrame, ombrix::msg::DemoSetPreferences,
                                                        ombrix::msg::DemoStop}));
    // Without a receiver the preferences are refused again.
    Command(cmd::DemoSetPreferences(1), "preferences after the stop", false);
    EXPECT_TRUE(log.Has("COmbrixStudentClassConnectorManager::SetPreferencesDemoEngine - no demo engine started.", 2));
}

TEST_F(ClassConnectorEngines, ThisPupilsShowcaseIsConfirmedOnceItServes)
{
    Join();
    const std::uint16_t nPort = ClosedPort();
    // The start is confirmed by the sender once it listens, on the channel
    // the start came on; the controller never hears of it.
    Command(cmd::ShowcaseStart(0, nPort, 0, kDemoId, m_session.UserId()), "showcase start", true, m_session.UserId());
    auto spViewer = CScreenPeerConnection::Connect(nPort, "127.0.0.3");
    ASSERT_TRUE(spViewer);
    ASSERT_TRUE(spViewer->Send(screen::Build(screen::CConnectRequest{1006, kDemoId})));
    // The screen comes: its geometry (empty before the first capture), then
    // its tiles.
    std::size_t next = 0;
    screen::CDemoFrame frame;
    screen::CDemoActivate geometry;
    do {
        ASSERT_TRUE(screen::NextDemoFrame(*spViewer, next, frame));
        if (!frame.activates.empty()) {
            geometry = frame.activates.back();
        }
    } while (frame.tiles.empty());
    EXPECT_EQ(geometry.nWidth, 320u);
    EXPECT_EQ(geometry.nHeight, 180u);

    // A second start replaces the running sender without a stop: the old one
    // lets its viewer and its port go, so the new one listens there again.
    Command(cmd::ShowcaseStart(0, nPort, 0, kDemoId, m_session.UserId()), "second showcase start", true,
            m_session.UserId());
    EXPECT_TRUE(spViewer->WaitClosed());
    auto spNextViewer = CScreenPeerConnection::Connect(nPort, "127.0.0.3");
    ASSERT_TRUE(spNextViewer);
    ASSERT_TRUE(spNextViewer->Send(screen::Build(screen::CConnectRequest{1006, kDemoId})));
    next = 0;
    ASSERT_TRUE(screen::NextDemoFrame(*spNextViewer, next, frame));

    Command(cmd::Empty(ombrix::msg::ShowcaseStop), "showcase stop", false);
    EXPECT_TRUE(spNextViewer->WaitClosed());
    EXPECT_TRUE(CommandsUp().empty());
}

TEST_F(ClassConnectorDemo, AnotherPupilsShowcaseReplacesTheDemoAndEndsAsADemoStop)
{
    auto spDemo = JoinAndStartDemo();
    ASSERT_TRUE(spDemo);

    // The controller sees a demo start of the connector's own, with the low
    // half of the display option; having no sender id, it is confirmed on
    // channel 0.
    CScreenPeerListener showcase;
    const std::uint32_t kShowcaseId = 77;
    CommandConfirmedAs(cmd::ShowcaseStart(CScreenPeerListener::Address(), showcase.Port(), 0x00050001, kShowcaseId,
                                          static_cast<std::uint16_t>(m_session.UserId() + 1)),
                       "showcase of another pupil", ombrix::msg::DemoStart, 0);
    // The new receiver replaced the teacher's.
    EXPECT_TRUE(spDemo->WaitClosed());
    auto spShowcase = AcceptViewer(showcase, m_session.UserId(), kShowcaseId);
    ASSERT_TRUE(spShowcase);
    const auto starts = m_spUp->Of<COmbrixMessageDemoStart>();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts.at(1)->m_nDisplayOption, 1);
    EXPECT_EQ(starts.at(1)->m_nSenderId, 0);

    ASSERT_TRUE(spShowcase->Send(screen::DemoUpdate(screen::DesktopLikePicture(64, 64), {1, 2})));
    ASSERT_TRUE(m_spUp->WaitForCount(ombrix::msg::EventUpdateFrame, 1));

    // Its end is a demo stop, also confirmed on channel 0.
    CommandConfirmedAs(cmd::Empty(ombrix::msg::ShowcaseStop), "showcase stop", ombrix::msg::DemoStop, 0);
    EXPECT_TRUE(spShowcase->WaitClosed());
    EXPECT_EQ(CommandsUp(),
              (std::vector<std::uint32_t>{ombrix::msg::DemoStart, ombrix::msg::DemoStart, ombrix::msg::DemoMoveCursor,
                                          ombrix::msg::EventUpdateFrame, ombrix::msg::DemoStop}));
}

// The teacher names where another pupil's screen is served: nothing outside
// the local network is connected to, and the demo that runs is left alone.
TEST_F(ClassConnectorDemo, AShowcaseSourceOutsideTheLocalNetworkIsRefused)
{
    auto spDemo = JoinAndStartDemo();
    ASSERT_TRUE(spDemo);
    const struct {
        const char* address;
        std::uint32_t value;  // first octet lowest
    } cases[] = {
        {"8.8.8.8", 0x08080808},   {"0.0.0.0", 0x00000000},     {"255.255.255.255", 0xFFFFFFFF},
        {"224.0.0.1", 0x010000E0}, {"172.32.0.1", 0x010020AC},  {"192.169.0.1", 0x0100A9C0},
        {"11.0.0.1", 0x0100000B},  {"100.128.0.1", 0x01008064},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        CLogCapture log;
        Command(cmd::ShowcaseStart(c.value, m_demoSender.Port(), 0, kDemoId, static_cast<std::uint16_t>(99)),
                "showcase from outside", false);
        EXPECT_TRUE(log.Has(std::string("COmbrixStudentClassConnectorManager::StartShowcaseEngine - refused the "
                                        "showcase source ") +
                                c.address + ", which is outside the local network.",
                            2));
    }
    EXPECT_FALSE(spDemo->IsClosed());
    EXPECT_EQ(CommandsUp(), (std::vector<std::uint32_t>{ombrix::msg::DemoStart}));

    // The session's close ends the demo without a demo stop.
    m_session.ExpectLeave(kOwnLeaveReason);
    ASSERT_TRUE(m_spConnector->DisconnectClassroom());
    EXPECT_TRUE(spDemo->WaitClosed());
    ASSERT_TRUE(m_spUp->WaitForState(kDisconnected));
    EXPECT_EQ(CommandsUp(), (std::vector<std::uint32_t>{ombrix::msg::DemoStart}));
}

}  // namespace

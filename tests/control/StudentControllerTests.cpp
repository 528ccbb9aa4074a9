// The student controller between a fake class connector, a recording host
// sink and the in-memory repository. Discovery messages come in as the
// engine hands them over; the engine itself runs on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/messages/COmbrixConnectionState.h"
#include "session/messages/COmbrixMessageDataContainer.h"
#include "session/messages/COmbrixMessagesAttention.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/messages/OmbrixImage.h"
#include "session/messages/OmbrixSessionMessages.h"
#include "session/control/CStudentController.h"
#include "session/repository/IOmbrixEntity.h"
#include "tests/support/OmbrixControlTestSupport.h"
#include "tests/support/OmbrixFakeClassConnector.h"
#include "tests/support/OmbrixFakeStudentData.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixRecordingStudentEvents.h"
#include "tests/support/OmbrixTestLatch.h"

using ombrix::control::CStudentController;
using ombrix::control::CStudentSessionSettings;

using ombrix::repository::IOmbrixEntityClassroom;
using ombrix::repository::IOmbrixEntityInfo;

using ombrix::sockets::ErrorCode;

using namespace ombrix::messages;

using namespace std::chrono_literals;
using namespace ombrix::test;
using ombrix::platform::logging::CLogCapture;

namespace {

constexpr int kConnected = COmbrixConnectionState::Connected;
constexpr int kConnecting = COmbrixConnectionState::Connecting;
constexpr int kDisconnected = COmbrixConnectionState::Disconnected;
constexpr int kDisconnecting = COmbrixConnectionState::Disconnecting;

const std::string kController = "CStudentController::";
const std::string kEntering = "CStudentController::DoRejoinClassroomsThread - entering.";
const std::string kExiting = "CStudentController::DoRejoinClassroomsThread - exiting.";

using Events = CRecordingStudentEvents::Events;

class StudentController : public ::testing::Test {
protected:
    StudentController()
    {
        m_spData->Update([&](CFakeStudentData::Values& v) {
            v.nDiscoveryPort = FreeUdpPort();
            // Long enough that no rejoin runs out unless a test asks.
            v.nRejoinTimeout = 60000;
            v.nRejoinNoInternetTimeout = 60000;
        });
        m_settings.m_spSocketFactory = ombrix::test::TestSockets();
        m_settings.m_nBroadcastAddress = kTeacherAddress;
        m_settings.m_rejoinStep = 5ms;
        m_settings.m_fnCreateClassConnector = [spConnector = m_spConnector](const auto&) { return spConnector; };
    }
    ~StudentController() override
    {
        if (m_spController) {
            m_spController->Stop();
        }
    }

    void Start()
    {
        m_spController = std::make_shared<CStudentController>(m_spData, m_spEvents, m_spRepository, m_settings);
        ASSERT_TRUE(m_spController->Start());
    }

    void Discover(const MessagePtr& spMessage) { ASSERT_TRUE(m_spController->OnDiscoveryMessageReceived(spMessage)); }
    void Session(const MessagePtr& spMessage) { ASSERT_TRUE(m_spController->OnClassroomMessageReceived(spMessage)); }

    // Waits until everything handed to the discovery queue so far has been
    // handled: an open classroom announced last shows up last. Answers the
    // events before it; the marker leaves no trace in the repository.
    Events Settle()
    {
        const std::string strMarker = "~MARKER-" + std::to_string(++m_nMarkers);
        Discover(TeacherAnnounce(0x8000, strMarker));
        const auto isMarker = [&](const CStudentEvent& e) { return e.strClassroomId == strMarker; };
        EXPECT_TRUE(m_spEvents->WaitFor(
            [&](const Events& events) { return std::any_of(events.begin(), events.end(), isMarker); }));
        m_spRepository->RemoveClassroom(strMarker);
        Events events = m_spEvents->Snapshot();
        events.erase(std::find_if(events.begin(), events.end(), isMarker), events.end());
        return events;
    }

    // The same for the classroom queue, while Disconnected: a dismissal is
    // reported, and its leave, refused in that state, ends the handling.
    void SettleSession()
    {
        CLogCapture log;
        Session(StudentDismissed(99));
        EXPECT_TRUE(WaitUntil([&] {
            return log.HasPrefix(kController +
                                 "DisconnectClassroom - connection should be in Connected or "
                                 "Connecting state");
        }));
        m_spEvents->Clear();
    }

    std::shared_ptr<IOmbrixEntityClassroom> Classroom(const std::string& strId)
    {
        std::shared_ptr<IOmbrixEntityClassroom> spClassroom;
        m_spRepository->GetClassroom(strId, spClassroom);
        return spClassroom;
    }

    // An open classroom joined from the list, with the session up.
    void JoinOpen(const std::string& strId)
    {
        Discover(TeacherAnnounce(0x8000, strId));
        Settle();
        ASSERT_TRUE(m_spController->Connect(strId));
        m_spConnector->ReportConnected();
        ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    }

    // A classroom joined on the teacher's request, with the session up.
    void JoinByRequest(const std::string& strId)
    {
        const std::size_t nJoins = m_spConnector->Joins().size();
        Discover(TeacherConnectRequest(strId));
        ASSERT_TRUE(m_spConnector->m_joins.WaitFor(static_cast<int>(nJoins) + 1));
        m_spConnector->ReportConnected();
        ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    }

    std::shared_ptr<CFakeStudentData> m_spData = std::make_shared<CFakeStudentData>();
    std::shared_ptr<CRecordingStudentEvents> m_spEvents = std::make_shared<CRecordingStudentEvents>();
    std::shared_ptr<CAgedRepository> m_spRepository = std::make_shared<CAgedRepository>();
    std::shared_ptr<CFakeClassConnector> m_spConnector = std::make_shared<CFakeClassConnector>();
    CStudentSessionSettings m_settings;
    std::shared_ptr<CStudentController> m_spController;
    int m_nMarkers = 0;
};

// ---------------------------------------------------------------------------
// Start, stop and the state gate

TEST_F(StudentController, StartTwiceAndWithoutAProvider)
{
    Start();
    CLogCapture log;
    EXPECT_TRUE(m_spController->Start());
    EXPECT_TRUE(log.Has("CStudentController::Start() - not ready.", 2));

    auto spOrphan = std::make_shared<CStudentController>(nullptr, m_spEvents, m_spRepository, m_settings);
    EXPECT_FALSE(spOrphan->Start());
    EXPECT_TRUE(log.Has("CStudentController::Start - null student data.", 3));
}

TEST_F(StudentController, StopLogsItsOutcome)
{
    Start();
    CLogCapture log;
    EXPECT_TRUE(m_spController->Stop());
    EXPECT_TRUE(log.Has("StudentController stopped successfully.", 1));
    EXPECT_TRUE(m_spController->Stop());
}

TEST_F(StudentController, AFailedDiscoveryStartStillStartsTheController)
{
    m_spData->Update([](CFakeStudentData::Values& v) { v.nDiscoveryPort = 0; });
    m_spController = std::make_shared<CStudentController>(m_spData, m_spEvents, m_spRepository, m_settings);
    CLogCapture log;
    EXPECT_FALSE(m_spController->Start());
    EXPECT_TRUE(log.Has("CStudentController::Start() - Discovery engine did not start", 2));
    // Started all the same: messages are handled, and its stop reports the
    // engine that never ran.
    Discover(TeacherAnnounce(0x8000, "ROOM"));
    EXPECT_TRUE(m_spEvents->WaitForCount("OnClassroomAvailable", 1));
    EXPECT_FALSE(m_spController->Stop());
    EXPECT_TRUE(log.Has("StudentController stopped with failure.", 1));
}

TEST_F(StudentController, RequestsBeforeStartAreRefused)
{
    m_spController = std::make_shared<CStudentController>(m_spData, m_spEvents, m_spRepository, m_settings);
    CLogCapture log;
    const std::uint8_t byte = 1;
    EXPECT_FALSE(m_spController->Connect("ROOM"));
    EXPECT_FALSE(m_spController->Disconnect());
    EXPECT_FALSE(m_spController->RequestConnection("X00JZ6V3"));
    EXPECT_FALSE(m_spController->SendData(1, &byte, 1));
    EXPECT_FALSE(m_spController->RefreshClassrooms());
    for (const char* op : {"Connect", "Disconnect", "RequestConnection", "SendData"}) {
        EXPECT_TRUE(log.Has(kController + op + " - controller is not started.", 2)) << op;
    }
    EXPECT_TRUE(log.Has("CStudentController::RefreshClassrooms - controller is not started.", 2));
    // Messages before Start are dropped, and the call says it took them.
    EXPECT_TRUE(m_spController->OnDiscoveryMessageReceived(TeacherAnnounce(0x8000, "ROOM")));
    EXPECT_TRUE(m_spController->OnClassroomMessageReceived(ConnectionState(kConnected)));
    EXPECT_TRUE(m_spEvents->Snapshot().empty());
}

TEST_F(StudentController, EachRequestIsGatedByTheConnectionState)
{
    struct Case {
        int nState;
        std::string strRefused;  // the lines of the requests refused in this state
    };
    Start();
    const std::uint8_t byte = 1;
    const auto stateText = [](int nState) {
        return " [current state is " + COmbrixConnectionState::StateToString(nState) + "].";
    };

    // Disconnected: leaving and sending are refused.
    {
        CLogCapture log;
        EXPECT_FALSE(m_spController->Disconnect());
        EXPECT_FALSE(m_spController->SendData(1, &byte, 1));
        EXPECT_TRUE(log.Has(
            kController + "Disconnect - connection should be in Connected state" + stateText(kDisconnected), 2));
        EXPECT_TRUE(log.Has(kController + "SendData - student is not connected" + stateText(kDisconnected), 2));
    }
    // Connecting: joining again, by id or code, is refused.
    Discover(TeacherAnnounce(0x8000, "ROOM"));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnClassroomAvailable", 1));
    ASSERT_TRUE(m_spController->Connect("ROOM"));
    {
        CLogCapture log;
        EXPECT_FALSE(m_spController->Connect("ROOM"));
        EXPECT_FALSE(m_spController->RequestConnection("X00JZ6V3"));
        EXPECT_TRUE(
            log.Has(kController + "Connect - connection should be in Disconnected state" + stateText(kConnecting), 2));
        EXPECT_TRUE(log.Has(
            kController + "RequestConnection - connection should be in Disconnected state" + stateText(kConnecting),
            2));
    }
    // Connected: the same, with the state's own text; sending goes through.
    m_spConnector->ReportConnected();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    {
        CLogCapture log;
        EXPECT_FALSE(m_spController->Connect("ROOM"));
        EXPECT_TRUE(
            log.Has(kController + "Connect - connection should be in Disconnected state" + stateText(kConnected), 2));
        EXPECT_TRUE(m_spController->SendData(1, &byte, 1));
    }
}

TEST_F(StudentController, SendDataWrapsTheBytesInADataContainer)
{
    Start();
    JoinOpen("ROOM");
    const std::u16string nickname = u"Ann";
    ASSERT_TRUE(m_spController->SendData(1, nickname.data(), 6));
    ASSERT_TRUE(m_spController->SendData(2, nullptr, 0));
    const auto vSent = m_spConnector->Sent();
    ASSERT_EQ(vSent.size(), 2u);
    auto spFirst = std::dynamic_pointer_cast<COmbrixMessageDataContainer>(vSent[0]);
    ASSERT_TRUE(spFirst);
    EXPECT_EQ(spFirst->GetType(), 1u);
    EXPECT_EQ(spFirst->GetDataSize(), 6u);
    auto spSecond = std::dynamic_pointer_cast<COmbrixMessageDataContainer>(vSent[1]);
    ASSERT_TRUE(spSecond);
    EXPECT_EQ(spSecond->GetType(), 2u);
    EXPECT_EQ(spSecond->GetDataSize(), 0u);
}

TEST_F(StudentController, UnknownClassroomsAndMissingPartnersAreRefused)
{
    Start();
    CLogCapture log;
    EXPECT_FALSE(m_spController->Connect("NOWHERE"));
    EXPECT_TRUE(log.Has("CStudentController::Connect - can't get classroom object.", 3));

    auto spNoRepository = std::make_shared<CStudentController>(m_spData, m_spEvents, nullptr, m_settings);
    m_spData->Update([](CFakeStudentData::Values& v) { v.nDiscoveryPort = FreeUdpPort(); });
    spNoRepository->Start();
    EXPECT_FALSE(spNoRepository->Connect("ROOM"));
    EXPECT_TRUE(log.Has("CStudentController::Connect - null classroom manager object.", 3));
    spNoRepository->Stop();
}

TEST_F(StudentController, MessagesOfNoRowAndEmptyMessagesAreIgnored)
{
    Start();
    CLogCapture log;
    EXPECT_FALSE(m_spController->OnDiscoveryMessageReceived(nullptr));
    EXPECT_FALSE(m_spController->OnClassroomMessageReceived(nullptr));
    EXPECT_TRUE(log.Has("Null spMessage in CStudentController::OnDiscoveryMessageReceived.", 2));
    EXPECT_TRUE(log.Has("Null spMessage in CStudentController::OnClassroomMessageReceived.", 2));
    // This pupil's own announce, another pupil's connect request and a
    // session message on the wrong queue do nothing.
    Discover(COmbrixMessageFactory::Create(ombrix::msg::StudentAnnounce));
    Discover(COmbrixMessageFactory::Create(ombrix::msg::StudentConnectRequest));
    Discover(ConnectionState(kConnected));
    EXPECT_TRUE(Settle().empty());
    EXPECT_FALSE(log.HasPrefix(kController));
}

// ---------------------------------------------------------------------------
// Announces, leaving teachers and the age of classrooms

TEST_F(StudentController, OnlyOpenClassroomsAreShownWhenAnnounced)
{
    struct Case {
        std::uint32_t nFlags;
        bool bOpen;
    };
    const Case cases[] = {{0x8000, true}, {0xFFFF, true}, {0x18000, true}, {0x7FFF, false}, {0, false}};
    Start();
    int n = 0;
    for (const Case& c : cases) {
        const std::string strId = "ROOM-" + std::to_string(n++);
        m_spEvents->Clear();
        Discover(TeacherAnnounce(c.nFlags, strId));
        const Events events = Settle();
        EXPECT_EQ(events.size(), c.bOpen ? 1u : 0u) << std::hex << c.nFlags;
        if (c.bOpen && !events.empty()) {
            EXPECT_EQ(events[0].strSlot, "OnClassroomAvailable");
            EXPECT_EQ(events[0].strClassroomId, strId);
        }
        auto spClassroom = Classroom(strId);
        ASSERT_TRUE(spClassroom) << std::hex << c.nFlags;
        EXPECT_EQ(spClassroom->IsOpenEnrollment(), c.bOpen);
    }
}

TEST_F(StudentController, AnAnnouncedClassroomCarriesItsTeachersMachine)
{
    Start();
    Discover(TeacherAnnounce(0x8000, "ROOM", u"Physics"));
    Settle();
    auto spClassroom = Classroom("ROOM");
    ASSERT_TRUE(spClassroom);
    EXPECT_EQ(spClassroom->GetName(), u"Physics");
    EXPECT_FALSE(spClassroom->IsConnected());
    auto spInfo = std::dynamic_pointer_cast<IOmbrixEntityInfo>(spClassroom);
    ASSERT_TRUE(spInfo);
    EXPECT_EQ(spInfo->GetMachineName(), kTeacherMachineName);
    EXPECT_EQ(spInfo->GetMachineId(), kTeacherMachineId);
    EXPECT_EQ(spInfo->GetAppVersion(), "9.9");
    EXPECT_EQ(spInfo->GetAppBuild(), 77);
    EXPECT_EQ(spInfo->GetAppType(), 2);
    EXPECT_EQ(spInfo->GetIPAddress(), kTeacherAddress);
}

TEST_F(StudentController, AKnownClassroomIsOnlyRefreshed)
{
    Start();
    Discover(TeacherAnnounce(0x8000, "ROOM", u"First name"));
    Discover(TeacherAnnounce(0x8000, "ROOM", u"Second name"));
    const Events events = Settle();
    EXPECT_EQ(CRecordingStudentEvents::CountIn(events, "OnClassroomAvailable"), 1u);
    // The stored classroom keeps its data.
    EXPECT_EQ(Classroom("ROOM")->GetName(), u"First name");
}

TEST_F(StudentController, AClosedClassroomIsShownJustBeforeItIsJoined)
{
    Start();
    Discover(TeacherAnnounce(0, "ROOM"));
    EXPECT_TRUE(Settle().empty());
    m_spEvents->Clear();
    ASSERT_TRUE(m_spController->Connect("ROOM"));
    const Events events = m_spEvents->Snapshot();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].strSlot, "OnClassroomAvailable");
    EXPECT_EQ(events[0].strClassroomId, "ROOM");
    EXPECT_EQ(events[1].strSlot, "OnStateChanged");
    EXPECT_EQ(events[1].nValue, kConnecting);
    ASSERT_EQ(m_spConnector->Joins().size(), 1u);
    EXPECT_EQ(m_spConnector->Joins()[0].nIPAddress, kTeacherAddress);
    EXPECT_EQ(m_spConnector->Joins()[0].strClassroomName, u"Room");
    EXPECT_TRUE(Classroom("ROOM")->IsConnected());
}

TEST_F(StudentController, ClassroomsOlderThanTheLimitAreDropped)
{
    struct Case {
        std::int64_t nAge;
        bool bKept;
    };
    const Case cases[] = {{0, true}, {9999, true}, {10000, true}, {10001, false}, {600000, false}};
    Start();
    for (const Case& c : cases) {
        Discover(TeacherAnnounce(0x8000, "ROOM"));
        Settle();
        m_spEvents->Clear();
        m_spRepository->SetAge(c.nAge);
        EXPECT_TRUE(m_spController->RefreshClassrooms());
        m_spRepository->SetAge(-1);
        EXPECT_EQ(static_cast<bool>(Classroom("ROOM")), c.bKept) << c.nAge;
        const Events events = m_spEvents->Snapshot();
        EXPECT_EQ(events.size(), c.bKept ? 0u : 1u) << c.nAge;
        if (!c.bKept && !events.empty()) {
            EXPECT_EQ(events[0].strSlot, "OnClassroomUnavailable");
            EXPECT_EQ(events[0].strClassroomId, "ROOM");
        }
        m_spRepository->RemoveClassroom("ROOM");
    }
}

TEST_F(StudentController, TheConnectedClassroomNeverExpiresNorLeavesWithItsTeacher)
{
    Start();
    JoinOpen("ROOM");
    m_spEvents->Clear();
    m_spRepository->SetAge(600000);
    EXPECT_TRUE(m_spController->RefreshClassrooms());
    m_spRepository->SetAge(-1);
    Discover(TeacherLeaving("ROOM"));
    EXPECT_TRUE(Settle().empty());
    ASSERT_TRUE(Classroom("ROOM"));
    EXPECT_TRUE(Classroom("ROOM")->IsConnected());
    EXPECT_EQ(m_spController->GetConnectionState(), kConnected);
}

TEST_F(StudentController, ALeavingTeacherTakesItsClassroomOffTheList)
{
    Start();
    Discover(TeacherAnnounce(0x8000, "ROOM"));
    Settle();
    m_spEvents->Clear();
    Discover(TeacherLeaving("ROOM"));
    Discover(TeacherLeaving("NEVER-SEEN"));
    const Events events = Settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].strSlot, "OnClassroomUnavailable");
    EXPECT_EQ(events[0].strClassroomId, "ROOM");
    EXPECT_FALSE(Classroom("ROOM"));
}

// ---------------------------------------------------------------------------
// Teachers' connect requests

TEST_F(StudentController, ConnectRequestsAreJoinedOnlyWhenAddressedToThisMachine)
{
    struct Case {
        const char* what;
        std::string strUserMachineId;
        ombrix::wstring strUserMachineName;
        ombrix::wstring strPupilName;  // this machine's name for the case
        bool bAccepted;
    };
    const Case cases[] = {
        {"every pupil", "", u"", u"PC", true},
        {"this machine's id", "PUPIL", u"Other", u"PC", true},
        {"the id in another case", "pupil", u"Other", u"PC", false},
        {"the id in another case, the name matching", "pupil", u"pc", u"PC", true},
        {"another id, the same name", "OTHER", u"PC", u"PC", true},
        {"another id, the name in another case", "OTHER", u"pC", u"PC", true},
        {"another id, a longer name", "OTHER", u"PC1", u"PC", false},
        {"a non-ASCII letter is not folded", "OTHER", u"\u00e9cole", u"\u00c9cole", false},
        {"ASCII letters around it are", "OTHER", u"PC-\u00e9", u"pc-\u00e9", true},
    };
    Start();
    int n = 0;
    for (const Case& c : cases) {
        const std::string strId = "ROOM-" + std::to_string(n++);
        m_spData->Update([&](CFakeStudentData::Values& v) { v.strMachineName = c.strPupilName; });
        m_spEvents->Clear();
        CLogCapture log;
        Discover(TeacherConnectRequest(strId, c.strUserMachineId, c.strUserMachineName));
        const Events events = Settle();
        const std::string strLine =
            std::string(c.bAccepted ? "accepting" : "rejecting") + " request from Teacher PC[127.0.0.2]";
        EXPECT_TRUE(log.Has(kController + "OnMsgTeacherConnectRequest - " + strLine, 1)) << c.what;
        EXPECT_EQ(static_cast<bool>(Classroom(strId)), c.bAccepted) << c.what;
        if (!c.bAccepted) {
            EXPECT_TRUE(events.empty()) << c.what;
            continue;
        }
        // Shown, then joined at the teacher's address.
        ASSERT_GE(events.size(), 2u) << c.what;
        EXPECT_EQ(events[0].strSlot, "OnClassroomAvailable") << c.what;
        EXPECT_EQ(events[1].nValue, kConnecting) << c.what;
        EXPECT_FALSE(Classroom(strId)->IsOpenEnrollment());
        EXPECT_EQ(m_spConnector->Joins().back().nIPAddress, kTeacherAddress);
        // Back to Disconnected for the next case: the teacher dismisses the
        // pupil before the session is up.
        m_spConnector->SetState(kDisconnected);
        Session(StudentDismissed(0));
        ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected)) << c.what;
        EXPECT_FALSE(Classroom(strId)) << c.what;
    }
}

TEST_F(StudentController, RequestsFromOtherClassroomsWhileInOne)
{
    Start();
    Discover(TeacherAnnounce(0x8000, "OTHER", u"Other", "TEACHER-2"));
    Settle();
    JoinOpen("ROOM");
    m_spEvents->Clear();
    // A known classroom loses its place in the list; an unknown one is not
    // even stored.
    Discover(TeacherConnectRequest("OTHER", "", u"", "TEACHER-2"));
    Discover(TeacherConnectRequest("UNKNOWN", "", u"", "TEACHER-3"));
    const Events events = Settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].strSlot, "OnClassroomUnavailable");
    EXPECT_EQ(events[0].strClassroomId, "OTHER");
    EXPECT_FALSE(Classroom("UNKNOWN"));
    EXPECT_EQ(m_spConnector->Joins().size(), 1u);
    EXPECT_EQ(m_spController->GetConnectionState(), kConnected);
}

TEST_F(StudentController, AJoinTheConnectorRefusesLeavesNothingConnected)
{
    m_spConnector->m_bRefuseJoins = true;
    Start();
    Discover(TeacherAnnounce(0x8000, "ROOM"));
    Settle();
    m_spEvents->Clear();
    EXPECT_FALSE(m_spController->Connect("ROOM"));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kDisconnected}));
    EXPECT_FALSE(Classroom("ROOM")->IsConnected());
}

TEST_F(StudentController, AFailedJoinOfAnOpenClassroomDropsIt)
{
    Start();
    Discover(TeacherAnnounce(0x8000, "ROOM"));
    Settle();
    ASSERT_TRUE(m_spController->Connect("ROOM"));
    m_spEvents->Clear();
    // The teacher never answers: the connector gives up before the session
    // is up.
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForCount("OnClassroomUnavailable", 1));
    EXPECT_EQ(m_spEvents->States(), std::vector<int>{kDisconnected});
    EXPECT_FALSE(Classroom("ROOM"));
    // Its next announce lists it again, and a later invitation is joined.
    Discover(TeacherAnnounce(0x8000, "ROOM"));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnClassroomAvailable", 1));
    Discover(TeacherConnectRequest("ROOM"));
    EXPECT_TRUE(m_spConnector->m_joins.WaitFor(2));
    EXPECT_TRUE(m_spEvents->WaitForState(kConnecting));
}

// ---------------------------------------------------------------------------
// Leaving and losing the session

TEST_F(StudentController, LeavingTakesTheClassroomOffTheListBeforeTheConnectorLeaves)
{
    Start();
    JoinOpen("ROOM");
    m_spEvents->Clear();
    std::atomic<bool> bListedAtLeave{true};
    m_spConnector->m_fnOnLeave = [&] { bListedAtLeave = static_cast<bool>(Classroom("ROOM")); };
    ASSERT_TRUE(m_spController->Disconnect());
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    const Events events = m_spEvents->Snapshot();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].strSlot, "OnClassroomUnavailable");
    EXPECT_EQ(events[1].nValue, kDisconnecting);
    EXPECT_EQ(events[2].nValue, kDisconnected);
    EXPECT_FALSE(bListedAtLeave);
    EXPECT_EQ(m_spConnector->m_leaves.Get(), 1);
    EXPECT_FALSE(events[0].spClassroom->IsConnected());
}

TEST_F(StudentController, NetworkErrorsByTheirSource)
{
    Start();
    // From the discovery engine while Disconnected: no second Disconnected.
    Session(NetworkError(NetworkErrorSource::eDiscoveryEngine));
    Discover(NetworkError(NetworkErrorSource::eDiscoveryEngine));
    // From the connector with no classroom connected, or from an engine:
    // nothing.
    Session(NetworkError(NetworkErrorSource::eClassConnectorEngine));
    for (int source = 3; source <= 7; ++source) {
        Session(NetworkError(static_cast<NetworkErrorSource>(source)));
        Discover(NetworkError(static_cast<NetworkErrorSource>(source)));
    }
    SettleSession();
    JoinOpen("ROOM");
    for (int source = 3; source <= 7; ++source) {
        Session(NetworkError(static_cast<NetworkErrorSource>(source)));
    }
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected}));
    // The discovery broadcast reached no network: the session ends.
    Discover(NetworkError(NetworkErrorSource::eDiscoveryEngine));
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected, kDisconnecting, kDisconnected}));
    EXPECT_FALSE(Classroom("ROOM"));
}

// On a network without a gateway every announce fails: the pupil stays in
// its classroom, which it reaches over the teacher's connection.
TEST_F(StudentController, AnAnnounceThatReachesNoNetworkLeavesTheSessionAlone)
{
    auto spAttempts = std::make_shared<CCounter>();
    m_settings.m_nAnnouncePeriod = 1;
    m_settings.m_fnSendAnnounce = [spAttempts](const std::shared_ptr<IOmbrixStorage>&, std::uint32_t,
                                               std::string& strText) {
        spAttempts->Add();
        strText = "Network is unreachable";
        return ErrorCode::eNetworkUnreachable;
    };
    Start();
    JoinOpen("ROOM");
    const int nBefore = spAttempts->Get();
    ASSERT_TRUE(spAttempts->WaitFor(nBefore + 2));
    // Whatever the failed ticks handed to the discovery queue is handled.
    Settle();
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected}));
    EXPECT_TRUE(Classroom("ROOM"));
    EXPECT_EQ(m_spConnector->m_leaves.Get(), 0);
}

TEST_F(StudentController, LosingAnOpenClassroomLeavesIt)
{
    Start();
    JoinOpen("ROOM");
    m_spEvents->Clear();
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->States(), std::vector<int>{kDisconnected});
    EXPECT_EQ(m_spEvents->Of("OnClassroomUnavailable").size(), 1u);
    EXPECT_FALSE(Classroom("ROOM"));
}

TEST_F(StudentController, TheSessionsOwnStateEvents)
{
    Start();
    JoinOpen("ROOM");
    CLogCapture log;
    // Disconnected while Connected is left to the error that follows; a
    // FrameRequest while Connected changes nothing.
    Session(ConnectionState(kDisconnected));
    Session(COmbrixMessageFactory::Create(ombrix::msg::FrameRequest));
    Session(ConnectionState(kConnecting));
    Session(ConnectionState(kDisconnecting));
    ASSERT_TRUE(m_spController->Disconnect());
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected, kDisconnecting, kDisconnected}));
    // A local event while Disconnected does nothing; a dismissal is reported
    // and its leave refused.
    m_spEvents->Clear();
    Session(LocalEvent(CStudentController::kLocalDisconnect));
    Session(StudentDismissed(3));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnStudentDismissed", 1));
    EXPECT_EQ(m_spEvents->Of("OnStudentDismissed")[0].nValue, 3);
    EXPECT_TRUE(m_spEvents->States().empty());
    EXPECT_TRUE(ombrix::test::WaitUntil([&] {
        return log.Has(kController +
                           "DisconnectClassroom - connection should be in Connected or Connecting state "
                           "[current state is Disconnected].",
                       2);
    }));
}

TEST_F(StudentController, AFrameRequestCompletesAJoin)
{
    Start();
    Discover(TeacherAnnounce(0x8000, "ROOM"));
    Settle();
    ASSERT_TRUE(m_spController->Connect("ROOM"));
    Session(COmbrixMessageFactory::Create(ombrix::msg::FrameRequest));
    ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
}

TEST_F(StudentController, ALocalLeaveWithoutAConnectedClassroomIsLogged)
{
    Start();
    JoinOpen("ROOM");
    Classroom("ROOM")->SetConnected(false);
    CLogCapture log;
    Session(LocalEvent(CStudentController::kLocalDisconnect));
    EXPECT_TRUE(ombrix::test::WaitUntil(
        [&] { return log.Has("CStudentController::Disconnect - can't get connected classroom object.", 3); }));
}

TEST_F(StudentController, TheRejoinsLeaveIsDroppedOnceTheClassroomIsBack)
{
    Start();
    JoinOpen("ROOM");
    CLogCapture log;
    Session(LocalEvent(CStudentController::kRejoinExpired));
    ASSERT_TRUE(ombrix::test::WaitUntil([&] {
        return log.Has(
            "CStudentController::OnLocalDisconnect - the classroom came back; the rejoin's leave is "
            "dropped.",
            1);
    }));
    EXPECT_EQ(m_spController->GetConnectionState(), kConnected);
    EXPECT_EQ(m_spConnector->m_leaves.Get(), 0);
    // The host's own leave is not marked and goes through.
    Session(LocalEvent(CStudentController::kLocalDisconnect));
    EXPECT_TRUE(m_spEvents->WaitForState(kDisconnected));
}

// ---------------------------------------------------------------------------
// Rejoin

TEST_F(StudentController, ALostClassroomIsRejoinedAndStaysJoined)
{
    Start();
    JoinByRequest("ROOM");
    CLogCapture log;
    m_spEvents->Clear();
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return log.Has(kEntering, 1); }));
    // The teacher invites the pupil again: the same machine at the same
    // address is joined anew.
    Discover(TeacherConnectRequest("ROOM"));
    ASSERT_TRUE(m_spConnector->m_joins.WaitFor(2));
    m_spConnector->ReportConnected();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    // The rejoin wait has ended and been waited for: nothing can leave the
    // classroom later.
    EXPECT_TRUE(log.Has(kExiting, 1));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected}));
    EXPECT_EQ(m_spConnector->m_leaves.Get(), 0);
    ASSERT_TRUE(Classroom("ROOM"));
    EXPECT_TRUE(Classroom("ROOM")->IsConnected());

    // A second loss rejoins again; this time the wait runs out.
    m_spData->Update([](CFakeStudentData::Values& v) {
        v.nRejoinTimeout = 0;
        v.nRejoinNoInternetTimeout = 3;
        v.bInternetConnected = false;
    });
    m_spEvents->Clear();
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(log.Count(kEntering, 1), 2u);
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kDisconnected}));
    EXPECT_EQ(m_spEvents->Of("OnClassroomUnavailable").size(), 1u);
    EXPECT_FALSE(Classroom("ROOM"));
}

TEST_F(StudentController, ARejoinThatRanOutDoesNotKeepTheNextLossFromRejoining)
{
    m_spData->Update([](CFakeStudentData::Values& v) {
        v.nRejoinTimeout = 0;
        v.nRejoinNoInternetTimeout = 2;
        v.bInternetConnected = false;
    });
    Start();
    JoinByRequest("ROOM");
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    // Joined again later, then lost again: a new wait starts.
    m_spEvents->Clear();
    JoinByRequest("ROOM");
    CLogCapture log;
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected, kConnecting, kDisconnected}));
    EXPECT_TRUE(log.Has(kEntering, 1));
}

// The user gives up on the teacher: the wait ends at once, leaves nothing
// to run out later, and the next loss waits again.
TEST_F(StudentController, TheHostsLeaveEndsARejoinWait)
{
    Start();
    JoinByRequest("ROOM");
    CLogCapture log;
    m_spEvents->Clear();
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return log.Has(kEntering, 1); }));

    ASSERT_TRUE(m_spController->Disconnect());
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_TRUE(log.Has(kExiting, 1));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kDisconnected}));
    EXPECT_FALSE(Classroom("ROOM"));
    EXPECT_EQ(m_spConnector->m_leaves.Get(), 0);

    JoinByRequest("ROOM");
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
    EXPECT_TRUE(ombrix::test::WaitUntil([&] { return log.Count(kEntering, 1) == 2u; }));
}

// A leave while the connector still joins cannot reach the teacher yet; once
// the join is up the leave goes out, and the session never shows Connected.
TEST_F(StudentController, ALeaveWhileJoiningGoesOutOnceTheJoinIsUp)
{
    Start();
    Discover(TeacherConnectRequest("ROOM"));
    ASSERT_TRUE(m_spConnector->m_joins.WaitFor(1));
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));

    ASSERT_TRUE(m_spController->Disconnect());
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnecting));
    ASSERT_TRUE(m_spConnector->m_leaves.WaitFor(1));
    EXPECT_EQ(m_spConnector->GetConnectionState(), kConnecting);

    m_spConnector->ReportConnected();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spConnector->m_leaves.Get(), 2);
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kDisconnecting, kDisconnected}));
}

TEST_F(StudentController, TheRejoinWaitFollowsTheLimitsAndTheInternet)
{
    struct Case {
        bool bInternet;
        std::uint16_t nRejoin, nNoInternet;
        int nChecks;  // internet checks made before the wait ends
    };
    const Case cases[] = {
        {true, 5, 30, 1},    // ends at the first check, the 7th step
        {false, 5, 30, 24},  // checks from the 7th step to the 30th, then ends
        {true, 29, 30, 0},   // the rejoin limit leaves no step to check in
        {true, 40, 30, 0},
    };
    Start();
    for (const Case& c : cases) {
        m_spData->Update([&](CFakeStudentData::Values& v) {
            v.nRejoinTimeout = c.nRejoin;
            v.nRejoinNoInternetTimeout = c.nNoInternet;
            v.bInternetConnected = c.bInternet;
        });
        JoinByRequest("ROOM");
        const int nBefore = m_spData->InternetChecks();
        m_spEvents->Clear();
        m_spConnector->ReportLost();
        ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
        EXPECT_EQ(m_spData->InternetChecks() - nBefore, c.nChecks) << c.nRejoin << "/" << c.nNoInternet;
        EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kDisconnected}));
    }
}

TEST_F(StudentController, StopDuringARejoinReturnsAtOnce)
{
    m_settings.m_rejoinStep = 1s;
    Start();
    JoinByRequest("ROOM");
    CLogCapture log;
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return log.Has(kEntering, 1); }));
    // A wait of 60000 steps of a second: only the stop request ends it.
    EXPECT_TRUE(m_spController->Stop());
    EXPECT_TRUE(log.Has(kExiting, 1));
    EXPECT_EQ(m_spConnector->m_leaves.Get(), 0);
}

TEST_F(StudentController, ADismissalEndsTheRejoinAndTheSession)
{
    Start();
    JoinByRequest("ROOM");
    CLogCapture log;
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
    Session(StudentDismissed(2));
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->Of("OnStudentDismissed").at(0).nValue, 2);
    EXPECT_TRUE(log.Has(kExiting, 1));
    EXPECT_FALSE(Classroom("ROOM"));
}

TEST_F(StudentController, ASecondLossDuringARejoinChangesNothing)
{
    Start();
    JoinByRequest("ROOM");
    CLogCapture log;
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
    m_spEvents->Clear();
    Session(NetworkError(NetworkErrorSource::eClassConnectorEngine));
    // A FrameRequest ends the wait: everything before it has been handled.
    Session(COmbrixMessageFactory::Create(ombrix::msg::FrameRequest));
    ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    EXPECT_EQ(m_spEvents->States(), std::vector<int>{kConnected});
    EXPECT_EQ(log.Count(kEntering, 1), 1u);
}

// The connection of an invited classroom's join, or of its rejoin, closes:
// the classroom is waited for, and the pupil is never told it left meanwhile.
TEST_F(StudentController, AConnectionThatClosesWhileAWaitedForClassroomJoinsKeepsItJoining)
{
    const struct {
        const char* what;
        bool bWasUp;
    } cases[] = {{"the join's connection", false}, {"the rejoin's connection", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        CLogCapture log;
        if (c.bWasUp) {
            JoinByRequest("ROOM");
            m_spConnector->ReportLost();
            ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
        } else {
            Discover(TeacherConnectRequest("ROOM"));
            ASSERT_TRUE(m_spConnector->m_joins.WaitFor(1));
            ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
        }
        m_spEvents->Clear();
        m_spConnector->ReportLost();
        // A FrameRequest ends the wait: everything before it has been handled.
        Session(COmbrixMessageFactory::Create(ombrix::msg::FrameRequest));
        ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
        EXPECT_EQ(m_spEvents->States(), std::vector<int>{kConnected});
        EXPECT_EQ(log.Count(kEntering, 1), 1u);
        EXPECT_TRUE(Classroom("ROOM")->IsConnected());
        m_spController->Stop();
        m_spController.reset();
        m_spRepository->RemoveClassroom("ROOM");
        m_spEvents->Clear();
        m_spConnector->SetState(kDisconnected);
    }
}

// ---------------------------------------------------------------------------
// The teacher's commands

template <class T>
std::shared_ptr<T> Command(std::uint32_t nType)
{
    return Make<T>(nType);
}

MessagePtr Bare(std::uint32_t nType)
{
    return COmbrixMessageFactory::Create(nType);
}

MessagePtr HookCommand(std::uint32_t nType, std::uint32_t nPos, std::uint32_t nFlags, std::uint32_t nScanCode)
{
    auto spHook = Command<COmbrixMessageRemoteControlHookCommand>(ombrix::msg::RemoteControlHookCommand);
    spHook->m_eCommandType = nType;
    spHook->m_nMousePos = nPos;
    spHook->m_nMouseFlags = nFlags;
    spHook->m_nKeyScanCode = nScanCode;
    return spHook;
}

// A frame that counts its own destruction, wherever that happens.
class CCountedFrame : public OmbrixImage {
public:
    explicit CCountedFrame(std::shared_ptr<std::atomic<int>> spFreed) : m_spFreed(std::move(spFreed)) { SetWidth(64); }
    ~CCountedFrame() override { ++*m_spFreed; }

private:
    std::shared_ptr<std::atomic<int>> m_spFreed;
};

MessagePtr Frame(const std::shared_ptr<std::atomic<int>>& spFreed)
{
    auto spEvent = Make<COmbrixEventUpdateFrame>(ombrix::msg::EventUpdateFrame);
    spEvent->m_pFrame = std::make_unique<CCountedFrame>(spFreed);
    return spEvent;
}

class StudentCommands : public StudentController {
protected:
    // Waits until everything queued on the classroom queue so far has been
    // handled: a Control passes in every state and comes last.
    Events SettleCommands()
    {
        const int nMarker = 0x4D41524B + m_nCommandMarkers++;
        Session(ControlCommand(static_cast<std::uint32_t>(nMarker)));
        EXPECT_TRUE(m_spEvents->WaitFor([&](const Events& events) {
            return std::any_of(events.begin(), events.end(),
                               [&](const CStudentEvent& e) { return e.strSlot == "OnControl" && e.nValue == nMarker; });
        }));
        Events events = m_spEvents->Snapshot();
        // The commands' slots only.
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [&](const CStudentEvent& e) {
                                        return e.strSlot == "OnControl" || e.strSlot == "OnStateChanged" ||
                                               e.strSlot == "OnClassroomAvailable" ||
                                               e.strSlot == "OnClassroomUnavailable";
                                    }),
                     events.end());
        m_spEvents->Clear();
        return events;
    }
    static MessagePtr ControlCommand(std::uint32_t nCommand)
    {
        auto spControl = Command<COmbrixMessageControl>(ombrix::msg::Control);
        spControl->m_eControlCommand = nCommand;
        return spControl;
    }
    static std::vector<std::string> Slots(const Events& events)
    {
        std::vector<std::string> out;
        for (const auto& e : events) {
            out.push_back(e.strSlot);
        }
        return out;
    }
    // Holds the classroom queue inside the next Control's slot until the
    // returned latch is set.
    std::shared_ptr<CLatch> HoldQueue()
    {
        auto spRelease = std::make_shared<CLatch>();
        auto spHeld = std::make_shared<CLatch>();
        m_spEvents->SetHook([spRelease, spHeld](const CStudentEvent& e) {
            if (e.strSlot == "OnControl" && e.nValue == 0x484F4C44) {
                spHeld->Set();
                spRelease->Wait();
            }
        });
        Session(ControlCommand(0x484F4C44));
        EXPECT_TRUE(spHeld->Wait());
        return spRelease;
    }
    // The modifier state is one for the process: every test starts with
    // the three keys released.
    void ReleaseModifiers()
    {
        for (std::uint32_t code : {0x9Du, 0xB8u, 0xAAu}) {
            Session(HookCommand(1, 0, 0, code));
        }
        SettleCommands();
    }

    int m_nCommandMarkers = 0;
};

TEST_F(StudentCommands, EachCommandReachesItsSlotWhileConnected)
{
    Start();
    JoinOpen("ROOM");
    m_spEvents->Clear();
    const struct {
        std::uint32_t nType;
        const char* pSlot;
    } cases[] = {
        {ombrix::msg::BlankScreenStop, "OnAttentionStop"},
        {ombrix::msg::WebFilterStart, "OnWebFilterStart"},
        {ombrix::msg::WebFilterStop, "OnWebFilterStop"},
        {ombrix::msg::LiveViewStart, "OnLiveViewStart"},
        {ombrix::msg::LiveViewStop, "OnLiveViewStop"},
        {ombrix::msg::DemoStart, "OnDemoStart"},
        {ombrix::msg::DemoStop, "OnDemoStop"},
        {ombrix::msg::DemoSetPreferences, "OnDemoChanged"},
        {ombrix::msg::RemoteControlStart, "OnRemoteControlStart"},
        {ombrix::msg::RemoteControlStop, "OnRemoteControlStop"},
        {ombrix::msg::DataContainer, "OnDataReceived"},
        {ombrix::msg::BlankScreenImage, "OnAttentionStart"},
        {ombrix::msg::BlankScreenText, "OnAttentionStart"},
    };
    for (const auto& c : cases) {
        Session(Bare(c.nType));
        EXPECT_EQ(Slots(SettleCommands()), std::vector<std::string>{c.pSlot}) << c.nType;
    }
    // Types that are not commands of the host raise nothing.
    for (std::uint32_t nType : {ombrix::msg::LockKeyboard, ombrix::msg::FrameSend, ombrix::msg::EventStudentLeave}) {
        Session(Bare(nType));
        EXPECT_TRUE(Slots(SettleCommands()).empty()) << nType;
    }
}

TEST_F(StudentCommands, CommandsWaitForConnectedExceptControl)
{
    Start();
    const std::uint32_t gated[] = {
        ombrix::msg::BlankScreenText,    ombrix::msg::BlankScreenImage,   ombrix::msg::BlankScreenStop,
        ombrix::msg::WebFilterStart,     ombrix::msg::WebFilterStop,      ombrix::msg::LiveViewStart,
        ombrix::msg::LiveViewStop,       ombrix::msg::DemoStart,          ombrix::msg::DemoStop,
        ombrix::msg::DemoSetPreferences, ombrix::msg::RemoteControlStart, ombrix::msg::RemoteControlStop,
        ombrix::msg::DataContainer};
    // Disconnected, then Connecting.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            Discover(TeacherAnnounce(0x8000, "ROOM"));
            Settle();
            ASSERT_TRUE(m_spController->Connect("ROOM"));
            ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
            m_spEvents->Clear();
        }
        for (std::uint32_t nType : gated) {
            Session(Bare(nType));
        }
        Session(HookCommand(2, 0, 0, 0));
        EXPECT_TRUE(Slots(SettleCommands()).empty()) << "pass " << pass;
    }
    // The same command once the session is up.
    m_spConnector->ReportConnected();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    Session(Bare(ombrix::msg::BlankScreenText));
    EXPECT_EQ(Slots(SettleCommands()), std::vector<std::string>{"OnAttentionStart"});
}

TEST_F(StudentCommands, AttentionScreensCarryTheTeachersStyle)
{
    Start();
    JoinOpen("ROOM");
    auto spText = Command<COmbrixMessageBlankScreenText>(ombrix::msg::BlankScreenText);
    spText->m_strText = u"Eyes on me";
    spText->m_strFontName = u"Arial";
    spText->m_nFontSize = 24;
    spText->m_nTextColor = 0x0000FF;
    spText->m_nBackColor = 0x00FF00;
    spText->m_eTextAlign = 0x102;
    spText->m_bBold = true;
    spText->m_bUnderline = false;
    spText->m_bItalic = true;
    Session(spText);
    auto spImage = Command<COmbrixMessageBlankScreenImage>(ombrix::msg::BlankScreenImage);
    spImage->m_strFileName = u"bell.png";
    Session(spImage);
    const Events events = SettleCommands();
    ASSERT_EQ(Slots(events), (std::vector<std::string>{"OnAttentionStart", "OnAttentionStart"}));

    auto& text = *events.at(0).spAttention;
    EXPECT_TRUE(text.IsTextScreen());
    EXPECT_TRUE(text.IsActive());
    EXPECT_EQ(text.GetText(), u"Eyes on me");
    EXPECT_EQ(text.GetFontName(), u"Arial");
    EXPECT_EQ(text.GetFontSize(), 24);
    EXPECT_EQ(text.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(text.GetBackColor(), 0x00FF00u);
    EXPECT_EQ(text.GetTextAlign(), 2);
    EXPECT_TRUE(text.IsBold());
    EXPECT_FALSE(text.IsUnderline());
    EXPECT_TRUE(text.IsItalic());

    auto& image = *events.at(1).spAttention;
    EXPECT_FALSE(image.IsTextScreen());
    EXPECT_TRUE(image.IsActive());
    EXPECT_EQ(image.GetFileName(), u"bell.png");
    EXPECT_EQ(image.GetBackColor(), 0xFFFFFFu);
}

TEST_F(StudentCommands, DemoOptionsAndCursorMoves)
{
    Start();
    JoinOpen("ROOM");
    auto spMove = Command<COmbrixMessageDemoMoveCursor>(ombrix::msg::DemoMoveCursor);
    spMove->m_nXPosition = -5;
    spMove->m_nYPosition = 300;
    // Before any demo: dropped. A change of preferences still passes.
    Session(spMove);
    auto spPreferences = Command<COmbrixMessageDemoSetPreferences>(ombrix::msg::DemoSetPreferences);
    spPreferences->m_nDisplayOption = 0x0101;
    Session(spPreferences);
    auto spStart = Command<COmbrixMessageDemoStart>(ombrix::msg::DemoStart);
    spStart->m_nDisplayOption = 0x0100;
    Session(spStart);
    Session(spMove);
    const Events events = SettleCommands();
    ASSERT_EQ(Slots(events), (std::vector<std::string>{"OnDemoChanged", "OnDemoStart", "OnDemoSetCursorPosition"}));
    EXPECT_EQ(events.at(0).spDemo->GetDisplayOption(), 1);
    EXPECT_EQ(events.at(1).spDemo->GetDisplayOption(), 0);
    EXPECT_EQ(events.at(2).nX, 0xFFFB);
    EXPECT_EQ(events.at(2).nY, 300);
}

// A DemoStop takes effect as it is queued: the frames and moves ahead of it
// are dropped when their turn comes, and every frame not handed over is freed.
TEST_F(StudentCommands, FramesPassOnlyDuringADemoAndNoneLeaks)
{
    Start();
    JoinOpen("ROOM");
    auto spFreed = std::make_shared<std::atomic<int>>(0);
    Session(Frame(spFreed));  // no demo yet
    Session(Bare(ombrix::msg::DemoStart));
    Session(Frame(spFreed));
    EXPECT_EQ(Slots(SettleCommands()), (std::vector<std::string>{"OnDemoStart", "OnDemoUpdateFrame"}));

    const auto spRelease = HoldQueue();
    Session(Frame(spFreed));
    Session(Bare(ombrix::msg::DemoMoveCursor));
    Session(Bare(ombrix::msg::DemoStop));
    Session(Frame(spFreed));
    spRelease->Set();
    EXPECT_EQ(Slots(SettleCommands()), (std::vector<std::string>{"OnDemoStop"}));
    EXPECT_EQ(spFreed->load(), 4);

    // Outside Connected the frame is dropped too, and freed.
    Session(Bare(ombrix::msg::DemoStart));
    SettleCommands();
    m_spConnector->ReportLost();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    Session(Frame(spFreed));
    SettleCommands();
    EXPECT_EQ(spFreed->load(), 5);
}

TEST_F(StudentCommands, KeysDecodeWithTheirModifiersAndMiceWithTheirPosition)
{
    Start();
    JoinOpen("ROOM");
    ReleaseModifiers();
    Session(HookCommand(1, 0, 0, 0x1D));  // Ctrl pressed: no key of its own
    Session(HookCommand(1, 0, 0, 0x1E));  // A pressed
    Session(HookCommand(1, 0, 0, 0x9D));  // Ctrl released
    Session(HookCommand(1, 0, 0, 0x9E));  // A released
    Session(HookCommand(1, 0, 0, 0xE0));  // an extended-key prefix
    Session(HookCommand(1, 0, 0, 0xE1));
    Session(HookCommand(2, (200u << 16) | 100u, (1u << 5) | (1u << 16), 0));
    Session(HookCommand(3, 0, 0, 0x1E));  // no such command
    const Events events = SettleCommands();
    ASSERT_EQ(Slots(events),
              (std::vector<std::string>{"OnRemoteControlKeyboard", "OnRemoteControlKeyboard", "OnRemoteControlMouse"}));
    const CStudentEvent& pressed = events.at(0);
    EXPECT_TRUE(pressed.spKey->IsKeyDown());
    EXPECT_EQ(pressed.spKey->GetScanCode(), 0x1Eu);
    EXPECT_TRUE(pressed.bCtrl);
    EXPECT_FALSE(pressed.bAlt);
    EXPECT_FALSE(pressed.bShift);
    const CStudentEvent& released = events.at(1);
    EXPECT_FALSE(released.spKey->IsKeyDown());
    EXPECT_EQ(released.spKey->GetScanCode(), 0x1Eu);
    EXPECT_FALSE(released.bCtrl);
    auto& mouse = *events.at(2).spMouse;
    EXPECT_EQ(mouse.GetX(), 100);
    EXPECT_EQ(mouse.GetY(), 200);
    bool b5 = false, b3 = true, b4 = true, b16 = false;
    mouse.GetFlags(b5, b3, b4, b16);
    EXPECT_TRUE(b5);
    EXPECT_FALSE(b3);
    EXPECT_FALSE(b4);
    EXPECT_TRUE(b16);
}

TEST_F(StudentCommands, DataContainersAndControlCommands)
{
    Start();
    // A control passes in every state, even before a join.
    Session(ControlCommand(7));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnControl", 1));
    EXPECT_EQ(m_spEvents->Of("OnControl").at(0).nValue, 7);
    m_spEvents->Clear();

    JoinOpen("ROOM");
    auto spContainer = Command<COmbrixMessageDataContainer>(ombrix::msg::DataContainer);
    const std::u16string address = u"https://example.org/";
    spContainer->SetType(2);
    spContainer->SetData(static_cast<std::uint32_t>(address.size() * 2), address.data());
    Session(spContainer);
    const Events events = SettleCommands();
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnDataReceived"});
    EXPECT_EQ(events.at(0).spData->GetType(), 2u);
    EXPECT_EQ(events.at(0).spData->GetDataSize(), address.size() * 2);
}

TEST_F(StudentCommands, AGoneHostIsLoggedWithTheHandlersName)
{
    Start();
    JoinOpen("ROOM");
    CLogCapture log;
    // The discovery queue may still be inside the raise that showed the last
    // announce: the host is gone once that call has let it go too.
    const std::weak_ptr<CRecordingStudentEvents> wpEvents = m_spEvents;
    m_spEvents.reset();
    ASSERT_TRUE(WaitUntil([&] { return wpEvents.expired(); }));
    Session(Bare(ombrix::msg::BlankScreenStop));
    Session(Bare(ombrix::msg::DemoStart));
    Session(Frame(std::make_shared<std::atomic<int>>(0)));
    EXPECT_TRUE(
        WaitUntil([&] { return log.Has("CStudentController::OnMsgDemoStart - null classroom events handler.", 3); }));
    EXPECT_TRUE(log.Has("CStudentController::OnMsgBlankScreenStop - null classroom events handler.", 3));
}

TEST(CompareNoCase, FoldsOnlyASCIILetters)
{
    struct Case {
        std::u16string a, b;
        bool bEqual;
    };
    const Case cases[] = {
        {u"", u"", true},         {u"PC-01", u"pc-01", true},    {u"Lab", u"LAB", true},
        {u"Lab", u"Lab2", false}, {u"\u00c9", u"\u00e9", false}, {u"\u0130", u"i", false},
        {u"[", u"{", false},      {u"@", u"`", false},           {u"Z", u"z", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStudentController::CompareNoCase(c.a, c.b) == 0, c.bEqual);
    }
}

}  // namespace

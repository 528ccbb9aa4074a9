// The whole session layer, as the host drives it through the student manager,
// against the scripted teacher on 127.0.0.2: discovery datagrams, the
// classroom session and the screen connections all go over loopback, and the
// host sees what the teacher's commands become.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/messages/COmbrixConnectionState.h"
#include "session/control/CStudentManager.h"
#include "session/repository/IOmbrixClassroomManager.h"
#include "session/repository/IOmbrixEntity.h"
#include "tests/support/screen_peer/OmbrixDemoStream.h"
#include "tests/support/OmbrixDiscoveryWire.h"
#include "tests/support/OmbrixFakeStudentData.h"
#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixRecordingStudentEvents.h"
#include "platform/screen/OmbrixScreen.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "platform/screen/OmbrixSyntheticScreen.h"
#include "tests/support/OmbrixTeacherDiscovery.h"
#include "tests/support/fake_teacher/OmbrixTeacherSession.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixUdpTestPeer.h"

using ombrix::control::CStudentSessionSettings;
using ombrix::control::CStudentManager;

using ombrix::repository::eRepositoryTransient;
using ombrix::repository::IOmbrixClassroomManager;

using ombrix::messages::COmbrixConnectionState;

using namespace ombrix::test;

namespace {

constexpr int kConnected = COmbrixConnectionState::Connected;
constexpr int kConnecting = COmbrixConnectionState::Connecting;
constexpr int kDisconnected = COmbrixConnectionState::Disconnected;
constexpr int kDisconnecting = COmbrixConnectionState::Disconnecting;

const std::uint32_t kTeacher = LoopbackAddress(2);
// The teacher of a second pupil, for a showcase between two pupils.
const std::uint32_t kSecondTeacher = LoopbackAddress(3);
const char kTeacherCode[] = "X00JZ6V3";  // 127.0.0.2
const discovery::App kPupilApp{"1.2", 0x01020304, 1};

using Events = CRecordingStudentEvents::Events;

std::uint16_t WirePort(std::uint16_t nPort)
{
    return static_cast<std::uint16_t>((nPort << 8) | (nPort >> 8));
}

std::uint16_t FreeTcpPort()
{
    CFakeTeacher probe;
    return probe.Port();
}

// A pupil's settings, with its teacher's ports.
void UsePorts(CFakeStudentData& data, std::uint16_t nDiscoveryPort, std::uint16_t nConnectorPort,
              std::uint16_t nThumbnailPort)
{
    data.Update([&](CFakeStudentData::Values& v) {
        v.nDiscoveryPort = nDiscoveryPort;
        v.nConnectorPort = nConnectorPort;
        v.nThumbnailPort = nThumbnailPort;
        v.nRejoinTimeout = 60;
        v.nRejoinNoInternetTimeout = 600;
    });
}

CStudentSessionSettings SettingsFor(std::uint32_t nTeacher)
{
    CStudentSessionSettings settings;
    settings.m_spSocketFactory = ombrix::test::TestSockets();
    settings.m_nBroadcastAddress = nTeacher;
    settings.m_nAnnouncePeriod = 60;
    return settings;
}

// The UDP side of one announced classroom: announced, listed, joined.
void JoinAnnounced(CStudentManager& manager, CTeacherDiscovery& discovery, CTeacherSession& session,
                   CRecordingStudentEvents& events, const std::string& strClassroom)
{
    ASSERT_TRUE(discovery.Announce(0x8000, strClassroom));
    ASSERT_TRUE(events.WaitForCount("OnClassroomAvailable", 1));
    ASSERT_TRUE(manager.JoinClassroom(strClassroom));
    cmd::StudentDataFields fields;
    fields.classroomName = u"Room";
    ASSERT_TRUE(session.Join(fields)) << session.Failure();
    ASSERT_TRUE(events.WaitForState(kConnected));
}

class ClassroomScenario : public ::testing::Test {
protected:
    ClassroomScenario()
    {
        ombrix::platform::screen::SetScreen(
            std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(320, 180));
        UsePorts(*m_spData, m_nDiscoveryPort, m_spTeacher->Port(), m_thumbnails.Port());
    }
    ~ClassroomScenario() override
    {
        if (m_spManager) {
            m_spManager->Stop();
        }
    }

    void StartPupil()
    {
        m_spManager =
            std::make_shared<CStudentManager>(m_spData, m_spEvents, eRepositoryTransient, m_spRepository, m_settings);
        ASSERT_TRUE(m_spManager->Start());
        ASSERT_TRUE(m_discovery.IsBound());
    }

    cmd::StudentDataFields StudentData(const std::u16string& strClassroom = u"Room") const
    {
        cmd::StudentDataFields fields;
        fields.classroomName = strClassroom;
        return fields;
    }

    // The pupil types the teacher's code; the teacher hears the request and
    // invites it; the session comes up.
    void JoinByCode()
    {
        ASSERT_TRUE(m_spManager->RequestConnection(kTeacherCode));
        Bytes request;
        ASSERT_TRUE(m_discovery.WaitConnectRequest(kTeacherCode, request));
        EXPECT_EQ(request, discovery::StudentConnectRequest(kTeacherCode, "PUPIL", u"PC", kPupilApp));
        ASSERT_TRUE(m_discovery.Invite("ROOM", "PUPIL"));
        ASSERT_TRUE(m_session->Join(StudentData())) << m_session->Failure();
        ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    }

    void JoinByAnnounce() { JoinAnnounced(*m_spManager, m_discovery, *m_session, *m_spEvents, "ROOM"); }

    // A command from the teacher, with its confirmation when it has one, and
    // a marker (a Control, which the host sees in every state) after it, so
    // that the host has seen all of it when this returns.
    Events Command(const Bytes& command, bool bConfirmed, const std::string& what)
    {
        const std::uint32_t type = command[8] | (static_cast<std::uint32_t>(command[9]) << 8);
        return CommandTo(*m_spTeacher, *m_session, *m_spEvents, command, bConfirmed ? type : 0, kClassChannel, what);
    }
    // The same for any pupil, confirmed as the given command type (none for
    // 0) on the given channel.
    Events CommandTo(CFakeTeacher& teacher, CTeacherSession& session, CRecordingStudentEvents& host,
                     const Bytes& command, std::uint32_t nConfirmed, std::uint16_t nChannel, const std::string& what)
    {
        const int nMarker = ++m_nMarkers;
        teacher.Send(session.Command(command), what);
        if (nConfirmed != 0) {
            teacher.Expect(session.Confirm(nConfirmed, nChannel), "confirmation of " + what);
        }
        teacher.Send(session.Command(cmd::Control(static_cast<std::uint32_t>(nMarker))), "marker");
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
        const auto isMarker = [nMarker](const CStudentEvent& e) {
            return e.strSlot == "OnControl" && e.nValue == nMarker;
        };
        EXPECT_TRUE(host.WaitFor(
            [&](const Events& events) { return std::any_of(events.begin(), events.end(), isMarker); }));
        // What a stream (a demo's frames) brings meanwhile stays for the next
        // look.
        Events events;
        for (auto& e : host.TakeThrough(isMarker)) {
            if (e.strSlot != "OnControl") {
                events.push_back(std::move(e));
            }
        }
        return events;
    }

    static std::vector<std::string> Slots(const Events& events)
    {
        std::vector<std::string> out;
        for (const auto& e : events) {
            out.push_back(e.strSlot);
        }
        return out;
    }

    std::uint16_t m_nDiscoveryPort = FreeUdpPort();
    std::unique_ptr<CFakeTeacher> m_spTeacher = std::make_unique<CFakeTeacher>(kTeacher);
    std::unique_ptr<CTeacherSession> m_session = std::make_unique<CTeacherSession>(*m_spTeacher);
    CTeacherDiscovery m_discovery{kTeacher, m_nDiscoveryPort};
    screen::CScreenPeerListener m_thumbnails{kTeacher};
    std::shared_ptr<CFakeStudentData> m_spData = std::make_shared<CFakeStudentData>();
    std::shared_ptr<CRecordingStudentEvents> m_spEvents = std::make_shared<CRecordingStudentEvents>();
    std::shared_ptr<IOmbrixClassroomManager> m_spRepository;
    CStudentSessionSettings m_settings = SettingsFor(kTeacher);
    std::shared_ptr<CStudentManager> m_spManager;
    int m_nMarkers = 0;
};

TEST_F(ClassroomScenario, JoinAnAnnouncedClassroomAndLeaveIt)
{
    StartPupil();
    JoinByAnnounce();
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected}));
    // The teacher gets its first thumbnail from the pupil, in its name.
    auto spThumbnails = m_thumbnails.Accept();
    ASSERT_TRUE(spThumbnails);
    ASSERT_TRUE(spThumbnails->WaitFrames(1));

    m_spEvents->Clear();
    m_session->ExpectLeave(kOwnLeaveReason);
    ASSERT_TRUE(m_spManager->LeaveClassroom());
    EXPECT_TRUE(m_spTeacher->WaitDone()) << m_spTeacher->Failure();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kDisconnecting, kDisconnected}));
    EXPECT_EQ(m_spEvents->Of("OnClassroomUnavailable").size(), 1u);
    EXPECT_TRUE(spThumbnails->WaitClosed());
}

TEST_F(ClassroomScenario, JoinByCodeOnTheTeachersInvitation)
{
    StartPupil();
    JoinByCode();
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected}));
    // The invited classroom was shown just before it was joined.
    const auto shown = m_spEvents->Of("OnClassroomAvailable");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strClassroomId, "ROOM");
}

TEST_F(ClassroomScenario, AttentionScreensWebFilterAndWebAddresses)
{
    StartPupil();
    JoinByCode();
    m_spEvents->Clear();

    cmd::TextScreen text;
    Events events = Command(cmd::BlankScreenText(text), true, "attention text");
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnAttentionStart"});
    EXPECT_TRUE(events[0].spAttention->IsTextScreen());
    EXPECT_EQ(events[0].spAttention->GetText(), text.text);
    EXPECT_EQ(events[0].spAttention->GetTextAlign(), 2);

    events = Command(cmd::BlankScreenImage(u"bell.png"), true, "attention image");
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnAttentionStart"});
    EXPECT_EQ(events[0].spAttention->GetFileName(), u"bell.png");

    EXPECT_EQ(Slots(Command(cmd::Empty(34), true, "attention stop")), std::vector<std::string>{"OnAttentionStop"});
    EXPECT_EQ(Slots(Command(cmd::Empty(35), true, "web filter start")), std::vector<std::string>{"OnWebFilterStart"});
    EXPECT_EQ(Slots(Command(cmd::Empty(36), true, "web filter stop")), std::vector<std::string>{"OnWebFilterStop"});

    const std::u16string address = u"https://example.org/lesson?page=2";
    events = Command(cmd::DataContainer(2, cmd::Utf16(address)), false, "web address");
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnDataReceived"});
    EXPECT_EQ(events[0].spData->GetType(), 2u);
    EXPECT_EQ(events[0].spData->GetDataSize(), address.size() * 2);
}

TEST_F(ClassroomScenario, KeyboardAndMouseOfTheTeacherAreDecoded)
{
    StartPupil();
    JoinByCode();
    m_spEvents->Clear();
    // Modifiers are one state for the process: start from all released.
    for (std::uint32_t code : {0x9Du, 0xB8u, 0xAAu}) {
        Command(cmd::HookCommand(1, 0, 0, code), false, "release a modifier");
    }
    EXPECT_TRUE(Slots(Command(cmd::HookCommand(1, 0, 0, 0x2A), false, "Shift down")).empty());
    Events events = Command(cmd::HookCommand(1, 0, 0, 0x10), false, "Q down");
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnRemoteControlKeyboard"});
    EXPECT_TRUE(events[0].bShift);
    EXPECT_TRUE(events[0].spKey->IsKeyDown());
    EXPECT_EQ(events[0].spKey->GetScanCode(), 0x10u);
    EXPECT_TRUE(Slots(Command(cmd::HookCommand(1, 0, 0, 0xAA), false, "Shift up")).empty());
    events = Command(cmd::HookCommand(1, 0, 0, 0x90), false, "Q up");
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnRemoteControlKeyboard"});
    EXPECT_FALSE(events[0].bShift);
    EXPECT_FALSE(events[0].spKey->IsKeyDown());

    events = Command(cmd::HookCommand(2, (200u << 16) | 100u, 1u << 3, 0), false, "mouse");
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnRemoteControlMouse"});
    EXPECT_EQ(events[0].spMouse->GetX(), 100);
    EXPECT_EQ(events[0].spMouse->GetY(), 200);
    bool b5 = true, b3 = false, b4 = true, b16 = true;
    events[0].spMouse->GetFlags(b5, b3, b4, b16);
    EXPECT_FALSE(b5);
    EXPECT_TRUE(b3);
    EXPECT_FALSE(b4);
    EXPECT_FALSE(b16);
}

TEST_F(ClassroomScenario, ThumbnailsAndLiveViewReachTheTeacher)
{
    StartPupil();
    JoinByCode();
    auto spThumbnails = m_thumbnails.Accept();
    ASSERT_TRUE(spThumbnails);
    ASSERT_TRUE(spThumbnails->WaitFrames(1));
    m_spEvents->Clear();

    EXPECT_TRUE(Slots(Command(cmd::FrameRequest(160, 90, 60), false, "frame request")).empty());
    std::size_t index = 0;
    ASSERT_TRUE(spThumbnails->WaitType(screen::type::FrameSend, 1, index));
    screen::CFrameSend thumbnail;
    ASSERT_TRUE(screen::Parse(spThumbnails->Frames().at(index), thumbnail));
    EXPECT_EQ(thumbnail.nMCSId, m_session->UserId());

    EXPECT_EQ(Slots(Command(cmd::LiveViewStart(2, 10), false, "live view")),
              std::vector<std::string>{"OnLiveViewStart"});
    ASSERT_TRUE(spThumbnails->WaitType(screen::type::LiveViewFrameSend, 0, index));
    EXPECT_EQ(Slots(Command(cmd::Empty(43), false, "live view stop")), std::vector<std::string>{"OnLiveViewStop"});
}

TEST_F(ClassroomScenario, RemoteControlServesTheTeachersAddressAlone)
{
    StartPupil();
    JoinByCode();
    m_spEvents->Clear();
    const std::uint16_t nPort = FreeTcpPort();
    EXPECT_EQ(Slots(Command(cmd::RemoteControlStart(kTeacher, WirePort(nPort), 0, 4), true, "remote control")),
              std::vector<std::string>{"OnRemoteControlStart"});

    auto spStranger = screen::CScreenPeerConnection::Connect(nPort, "127.0.0.3");
    ASSERT_TRUE(spStranger);
    EXPECT_TRUE(spStranger->WaitClosed());
    auto spInput = screen::CScreenPeerConnection::Connect(nPort, "127.0.0.2");
    auto spScreen = screen::CScreenPeerConnection::Connect(nPort, "127.0.0.2");
    ASSERT_TRUE(spInput && spScreen);
    std::size_t index = 0;
    ASSERT_TRUE(spScreen->WaitType(screen::type::Activate, 0, index));

    // What the teacher steers with on its own connection reaches the host.
    ASSERT_TRUE(spInput->Send(cmd::HookCommand(2, (7u << 16) | 5u, 0, 0)));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnRemoteControlMouse", 1));
    EXPECT_EQ(m_spEvents->Of("OnRemoteControlMouse")[0].spMouse->GetX(), 5);
    m_spEvents->Clear();

    EXPECT_EQ(Slots(Command(cmd::Empty(71), false, "remote control stop")),
              std::vector<std::string>{"OnRemoteControlStop"});
    EXPECT_TRUE(spScreen->WaitClosed());
}

TEST_F(ClassroomScenario, ADismissalReachesTheHostWithItsReason)
{
    StartPupil();
    JoinByAnnounce();
    m_spEvents->Clear();
    m_spTeacher->Send(pdu::DomainDisconnect(kTeacherNodeId, kClassDomain, static_cast<std::int32_t>(0xC065007E)),
                      "dismissal");
    m_session->ExpectLeave(static_cast<std::int32_t>(0xC065007E));
    EXPECT_TRUE(m_spTeacher->WaitDone()) << m_spTeacher->Failure();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    ASSERT_EQ(m_spEvents->Of("OnStudentDismissed").size(), 1u);
    EXPECT_EQ(m_spEvents->Of("OnStudentDismissed")[0].nValue, 4);
    // The host hears of the dismissal before the state moves, and the
    // classroom leaves its list.
    const Events shown = m_spEvents->Snapshot();
    const auto dismissed = std::find_if(shown.begin(), shown.end(),
                                        [](const CStudentEvent& e) { return e.strSlot == "OnStudentDismissed"; });
    const auto changed = std::find_if(shown.begin(), shown.end(),
                                      [](const CStudentEvent& e) { return e.strSlot == "OnStateChanged"; });
    EXPECT_LT(dismissed, changed);
    EXPECT_EQ(m_spEvents->Of("OnClassroomUnavailable").size(), 1u);
    // The connector closes the session on its own thread while the
    // controller is still telling the host: when the close is done by the
    // time the controller leaves, the controller goes straight to
    // Disconnected. Either way the host sees Disconnected once, last.
    const std::vector<std::vector<int>> either{{kDisconnecting, kDisconnected}, {kDisconnected}};
    EXPECT_THAT(m_spEvents->States(), ::testing::AnyOfArray(either));
}

TEST_F(ClassroomScenario, AnAbruptCloseChangesTheStateOnce)
{
    StartPupil();
    JoinByAnnounce();
    m_spEvents->Clear();
    m_spTeacher->Close();
    // An open classroom is left at once: it leaves the list, and the state
    // goes straight to Disconnected.
    ASSERT_TRUE(m_spEvents->WaitForCount("OnClassroomUnavailable", 1));
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kDisconnected}));
}

TEST_F(ClassroomScenario, ASilentTeacherIsGivenUpByTheWatchdog)
{
    m_settings.m_nConnectorTimeout = 1;
    StartPupil();
    ASSERT_TRUE(m_discovery.Announce(0x8000, "ROOM"));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnClassroomAvailable", 1));
    ASSERT_TRUE(m_spManager->JoinClassroom("ROOM"));
    ASSERT_TRUE(m_session->ReadConnectRequest()) << m_session->Failure();
    ASSERT_TRUE(m_spEvents->WaitForState(kDisconnected));
    EXPECT_EQ(m_spEvents->States().front(), kConnecting);
    // The pupil can join again.
    ASSERT_TRUE(m_discovery.Announce(0x8000, "ROOM"));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnClassroomAvailable", 2));
}

TEST_F(ClassroomScenario, ALostTeacherWhoComesBackIsRejoined)
{
    StartPupil();
    JoinByCode();
    m_spEvents->Clear();
    // The teacher's program ends; its classroom waits for it.
    const std::uint16_t nPort = m_spTeacher->Port();
    m_spTeacher->Close();
    ASSERT_TRUE(m_spTeacher->WaitDone()) << m_spTeacher->Failure();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnecting));
    m_session.reset();
    m_spTeacher.reset();
    m_spTeacher = std::make_unique<CFakeTeacher>(kTeacher, nPort);
    ASSERT_TRUE(m_spTeacher->IsListening());
    m_session = std::make_unique<CTeacherSession>(*m_spTeacher);

    // It starts again and invites the pupil once more.
    ASSERT_TRUE(m_discovery.Invite("ROOM", "PUPIL"));
    ASSERT_TRUE(m_session->Join(StudentData())) << m_session->Failure();
    ASSERT_TRUE(m_spEvents->WaitForState(kConnected));
    EXPECT_EQ(m_spEvents->States(), (std::vector<int>{kConnecting, kConnected}));
    m_spEvents->Clear();
    EXPECT_EQ(Slots(Command(cmd::Empty(35), true, "a command after the rejoin")),
              std::vector<std::string>{"OnWebFilterStart"});
}

TEST_F(ClassroomScenario, ATeachersDemoFromStartToStop)
{
    StartPupil();
    JoinByCode();
    m_spEvents->Clear();
    screen::CScreenPeerListener demoSender{kTeacher};
    const std::uint32_t nDemoId = 0x00D3A0;
    // Confirmed to the teacher's user id; the host is told the display option.
    Events events = CommandTo(*m_spTeacher, *m_session, *m_spEvents, cmd::DemoStart(1, 0, demoSender.Port(), nDemoId),
                              ombrix::msg::DemoStart, kTeacherUserId, "demo start");
    ASSERT_EQ(Slots(events), std::vector<std::string>{"OnDemoStart"});
    EXPECT_EQ(events[0].spDemo->GetDisplayOption(), 1);

    auto spDemo = demoSender.Accept();
    ASSERT_TRUE(spDemo);
    std::size_t index = 0;
    ASSERT_TRUE(spDemo->WaitType(screen::type::ConnectRequest, 0, index));
    screen::CConnectRequest request;
    ASSERT_TRUE(screen::Parse(spDemo->Frames().at(index), request));
    EXPECT_EQ(request.nSourceId, m_session->UserId());
    EXPECT_EQ(request.nTargetId, nDemoId);

    // The teacher's screen reaches the host: its cursor, then its frames.
    ASSERT_TRUE(spDemo->Send(screen::DemoUpdate(screen::DesktopLikePicture(192, 128), {30, 40})));
    ASSERT_TRUE(m_spEvents->WaitForCount("OnDemoUpdateFrame", 1));
    const Events shown = m_spEvents->Snapshot();
    ASSERT_EQ(Slots(shown), (std::vector<std::string>{"OnDemoSetCursorPosition", "OnDemoUpdateFrame"}));
    EXPECT_EQ(shown[0].nX, 30);
    EXPECT_EQ(shown[0].nY, 40);
    EXPECT_EQ(shown[1].nFrameWidth, 192);
    m_spEvents->Clear();

    // More frames, with the stop right behind them: however many are still
    // on their way when the stop is taken, the host gets none after it, and
    // the ones dropped are freed (the suite runs under LeakSanitizer).
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(spDemo->Send(screen::DemoUpdate(screen::DesktopLikePicture(192, 128, i + 2), {30, 40})));
    }
    const std::uint16_t nOwnChannel = m_session->UserId();
    events = CommandTo(*m_spTeacher, *m_session, *m_spEvents, cmd::Empty(51), ombrix::msg::DemoStop, nOwnChannel,
                       "demo stop");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().strSlot, "OnDemoStop");
    EXPECT_TRUE(spDemo->WaitClosed());
    // A frame the sender still had under way is not shown any more.
    EXPECT_TRUE(Slots(Command(cmd::Empty(35), true, "a command after the demo")) ==
                std::vector<std::string>{"OnWebFilterStart"});
}

// Two pupils, each joined to its own teacher: the first one's screen is
// shown to the second.
TEST_F(ClassroomScenario, AShowcaseBetweenTwoPupils)
{
    StartPupil();
    JoinByCode();
    m_spEvents->Clear();

    const std::uint16_t nSecondDiscoveryPort = FreeUdpPort();
    CFakeTeacher secondTeacher(kSecondTeacher);
    CTeacherSession secondSession(secondTeacher, 1017);
    CTeacherDiscovery secondDiscovery(kSecondTeacher, nSecondDiscoveryPort);
    screen::CScreenPeerListener secondThumbnails{kSecondTeacher};
    auto spSecondData = std::make_shared<CFakeStudentData>();
    UsePorts(*spSecondData, nSecondDiscoveryPort, secondTeacher.Port(), secondThumbnails.Port());
    auto spSecondEvents = std::make_shared<CRecordingStudentEvents>();
    std::shared_ptr<IOmbrixClassroomManager> spSecondRepository;
    auto spSecond = std::make_shared<CStudentManager>(spSecondData, spSecondEvents, eRepositoryTransient,
                                                      spSecondRepository, SettingsFor(kSecondTeacher));
    ASSERT_TRUE(spSecond->Start());
    JoinAnnounced(*spSecond, secondDiscovery, secondSession, *spSecondEvents, "ROOM2");
    spSecondEvents->Clear();

    // The first pupil serves its screen; it confirms once it listens, and its
    // host is told nothing.
    const std::uint16_t nPort = FreeTcpPort();
    const std::uint32_t nDemoId = 0x5C0;
    const std::uint16_t nSource = m_session->UserId();
    EXPECT_TRUE(CommandTo(*m_spTeacher, *m_session, *m_spEvents, cmd::ShowcaseStart(0, nPort, 0, nDemoId, nSource),
                          ombrix::msg::ShowcaseStart, nSource, "showcase start at the source")
                    .empty());

    // The second pupil watches it: its host sees a demo start (confirmed on
    // channel 0, as the pupil's own demo start has no sender), then the
    // first pupil's screen. The screen comes over a connection of its own,
    // so it may come before the teacher's marker as well as after it.
    Events events = CommandTo(secondTeacher, secondSession, *spSecondEvents,
                              cmd::ShowcaseStart(LoopbackAddress(1), nPort, 0x00030000, nDemoId, nSource),
                              ombrix::msg::DemoStart, 0, "showcase start at the viewer");
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events[0].strSlot, "OnDemoStart");
    EXPECT_EQ(events[0].spDemo->GetDisplayOption(), 0);
    const auto showsTheScreen = [](const Events& shown) {
        return std::any_of(shown.begin(), shown.end(), [](const CStudentEvent& e) {
            return e.strSlot == "OnDemoUpdateFrame" && e.nFrameWidth == 320;
        });
    };
    ASSERT_TRUE(showsTheScreen(events) || spSecondEvents->WaitFor(showsTheScreen));
    for (const CStudentEvent& e : spSecondEvents->Snapshot()) {
        events.push_back(e);
    }
    const std::vector<std::string> slots = Slots(events);
    EXPECT_TRUE(std::all_of(slots.begin() + 1, slots.end(), [](const std::string& slot) {
        return slot == "OnDemoSetCursorPosition" || slot == "OnDemoUpdateFrame";
    })) << ::testing::PrintToString(slots);
    EXPECT_NE(std::find(slots.begin(), slots.end(), "OnDemoSetCursorPosition"), slots.end());

    // Each teacher ends it: the viewer's host sees a demo stop (confirmed
    // on channel 0), the source's nothing.
    events = CommandTo(secondTeacher, secondSession, *spSecondEvents, cmd::Empty(66), ombrix::msg::DemoStop, 0,
                       "showcase stop at the viewer");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().strSlot, "OnDemoStop");
    EXPECT_TRUE(
        CommandTo(*m_spTeacher, *m_session, *m_spEvents, cmd::Empty(66), 0, 0, "showcase stop at the source").empty());
    spSecond->Stop();
}

}  // namespace

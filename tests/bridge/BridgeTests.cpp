/*
 * Drives the student bridge, CStudentClassroomManager, from the session side and checks what comes
 * out at the host window and at the broker's pipe. A rig hands the bridge a factory that returns a
 * scripted session manager; the tests then call the bridge's event methods as a session would.
 * Window messages are read by draining the host window, broker requests after a flush, because the
 * bridge makes them apart from the events. The managers of one rig write to one journal, so the
 * order of calls can be compared even across a restart. A manager is scripted by a hook that runs
 * inside the factory, so the hook must be set before Start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/bridge/BridgeTestSupport.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "bridge/CStudentClassroomManager.h"
#include "session/messages/IDataContainer.h"
#include "session/repository/IOmbrixClassroomManager.h"
#include "session/factory/OmbrixCommonFactory.h"
#include "session/messages/OmbrixChangedFrame.h"
#include "session/messages/OmbrixImage.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/contracts/StudentEventData.h"
#include "pipes/StudentPipeMessage.h"

using namespace ombrix::appmessages;
using ombrix::platform::logging::CLogCapture;
using namespace ombrix::contracts;
using ombrix::pipes::StudentPipeMessage;
using ombrix::bridge::CStudentClassroomManager;
using ombrix::bridge::IStudentBridge;

using ombrix::factory::IOmbrixHelpers;
using ombrix::factory::COmbrixHelpersImpl;
using ombrix::factory::CreateClassroomManager;

using namespace ombrix::repository;

using ombrix::sockets::COmbrixSocketFactory;

using namespace ombrix::messages;

using namespace ombrix;
using namespace ombrix::test;

namespace {

constexpr std::uint32_t kBlock = static_cast<std::uint32_t>(StudentPipeMessage::SetInputBlockMode);
constexpr std::uint32_t kFilter = static_cast<std::uint32_t>(StudentPipeMessage::SetWebFilterMode);
// A reply other than 0 counts as a refusal. The recording broker answers 0 once its script is used
// up, so a case lists replies only as far as the refused one: {0, kRefused} grants the first
// request, refuses the second and grants what follows.
constexpr std::uint32_t kRefused = 5;

// The session layer as the bridge sees it: every call recorded in one shared
// journal, results scripted, and a hook that runs inside LeaveClassroom.
class CFakeStudentManager : public IStudentManager, public IBaseAnalytics {
public:
    // The journal belongs to the rig as well, so its entries survive a manager that a second Start
    // has replaced.
    CFakeStudentManager(std::string strName, std::shared_ptr<std::vector<std::string>> spJournal)
        : m_strName(std::move(strName)), m_spJournal(std::move(spJournal))
    {
    }
    // The comma operator runs Note first and then yields the scripted result, so a call is in the
    // journal even when it is set to fail.
    bool Start() override { return Note("Start"), m_bStart; }
    bool Stop() override { return Note("Stop"), true; }
    bool JoinClassroom(std::string strId) override { return Note("Join " + strId), m_bJoin; }
    bool LeaveClassroom() override
    {
        // Noted before the hook runs, so "Leave" stands ahead of whatever the hook sets off. The
        // hook ends before this returns, which lets a test report Disconnected while the bridge is
        // still inside its own leave.
        Note("Leave");
        if (m_onLeave) {
            m_onLeave();
        }
        return m_bLeave;
    }
    bool RequestConnection(std::string strCode) override { return Note("Code " + strCode), true; }
    // Copies the bytes, so a test can compare them after the caller's buffer is gone. The call
    // goes to m_sent and not to the journal, so journal comparisons do not see it.
    bool SendData(std::int32_t nType, const void* pData, std::uint32_t nSize) override
    {
        const auto* pBytes = static_cast<const std::uint8_t*>(pData);
        m_sent.push_back({nType, std::vector<std::uint8_t>(pBytes, pBytes + nSize)});
        return true;
    }
    std::shared_ptr<IOmbrixHelpers> GetHelpers() override { return std::make_shared<COmbrixHelpersImpl>(); }
    bool RecordHitEvent(const wstring& strCategory, const wstring& strAction, const wstring& strLabel,
                        int nValue) override
    {
        m_hits.push_back({strCategory, strAction, strLabel});
        m_nHitValue = nValue;
        return true;
    }

    bool m_bStart = true;
    bool m_bJoin = true;
    // False stands for a refused leave, after which the bridge's Stop has nothing to wait for.
    // With true, Stop waits until Disconnected is reported or its bound runs out, so a test that
    // sets this should expect that wait.
    bool m_bLeave = false;
    std::function<void()> m_onLeave;
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> m_sent;
    std::vector<std::vector<wstring>> m_hits;
    // Starts at -1 so that a recorded value of 0 can be told from no call at all.
    int m_nHitValue = -1;

private:
    // The manager's name in front keeps sessions apart: after a restart the journal reads
    // "manager1 Stop" and later "manager2 Start".
    void Note(const std::string& call) { m_spJournal->push_back(m_strName + " " + call); }
    std::string m_strName;
    std::shared_ptr<std::vector<std::string>> m_spJournal;
};

// A classroom of the in-memory repository, connected or not.
std::shared_ptr<IOmbrixEntityClassroom> AddClassroom(IOmbrixClassroomManager& repository, const std::string& id,
                                                     const wstring& name, const wstring& teacher, bool bConnected)
{
    std::shared_ptr<IOmbrixEntityClassroom> spClassroom;
    repository.CreateClassroom(spClassroom);
    spClassroom->SetId(id);
    spClassroom->SetName(name);
    // The machine name is set through a second interface of the same object, hence the cast; the
    // result is used unchecked, so the repository's classrooms must implement both. The bridge
    // passes this name to the host as the item's m_strInfo.
    std::dynamic_pointer_cast<IOmbrixEntityInfo>(spClassroom)->SetMachineName(teacher);
    spClassroom->SetConnected(bConnected);
    repository.AddClassroom(spClassroom);
    // Handed back so that a test can change the classroom after it was added, as the switching
    // test does when it marks the old class as no longer connected.
    return spClassroom;
}

// One block of received data, a type and its raw bytes. The tests use type 2 for a web address and
// type 5 for a type the bridge does not expect.
class CDataContainer : public IDataContainer {
public:
    CDataContainer(std::uint32_t nType, std::vector<std::uint8_t> bytes) : m_nType(nType), m_bytes(std::move(bytes)) {}
    std::uint32_t GetType() override { return m_nType; }
    std::uint32_t GetDataSize() override { return static_cast<std::uint32_t>(m_bytes.size()); }
    bool GetData(std::shared_ptr<COmbrixMemoryBuffer>& data) override
    {
        // Empty content fails and leaves the caller's pointer as it was. That is how a test
        // reaches the bridge's path for data it could not get.
        if (m_bytes.empty()) {
            return false;
        }
        data = std::make_shared<COmbrixMemoryBuffer>();
        return data->Append(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size()));
    }
    std::string GetText() override { return std::string(); }

private:
    std::uint32_t m_nType;
    std::vector<std::uint8_t> m_bytes;
};

// Writes the low byte of each unit first, whatever the byte order of the machine: 0x00E9 becomes
// E9 00. Units are not checked, so a lone surrogate such as 0xD800 passes through as 00 D8, which
// the test of an ill-formed address needs.
std::vector<std::uint8_t> Utf16Bytes(const wstring& text)
{
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Global because a frame is given away and then destroyed out of the test's reach, and atomic
// because that can happen on the host window's thread. SendEveryHostEvent sets it back to 0, so a
// test that uses that function can expect exactly 1.
std::atomic<int> g_nFramesDestroyed{0};
// Serves for a window that is destroyed at once, so nothing has to be handled.
class CNullProcedure : public IWindowProcedure {
public:
    LResult HandleMessage(WindowHandle, std::uint32_t, WParam, LParam) override { return 0; }
};

// The virtual destructor lets the count work when the frame is deleted through its image
// interface. A count still at 0 after a failed post would mean a leak.
class CCountedFrame : public OmbrixImage {
public:
    ~CCountedFrame() override { ++g_nFramesDestroyed; }
};

// The bridge's data provider is only passed on.
class CNoData : public IStudentDataRequest {
public:
    // The rig's factory looks only at whether the data pointer is null, so no expectation rests on
    // the values returned here; they only fill the interface.
    wstring GetUserName() override { return {}; }
    std::string GetMachineId() override { return {}; }
    wstring GetMachineName() override { return {}; }
    wstring GetOSName() override { return {}; }
    std::string GetOSVersion() override { return {}; }
    std::string GetAppVersion() override { return {}; }
    std::uint32_t GetAppBuild() override { return 0; }
    std::uint32_t GetAppType() override { return 1; }
    std::string GetAppName() override { return {}; }
    std::string GetLanguage() override { return {}; }
    std::string GetScreenResolution() override { return {}; }
    std::string GetDeviceName() override { return {}; }
    bool AreAnalyticsEnabled() override { return false; }
    std::string GetAnalyticsClientId() override { return {}; }
    std::string GetAnalyticsTrackingId() override { return {}; }
    wstring GetProxy() override { return {}; }
    wstring GetAuxiliaryText() override { return {}; }
    std::uint16_t GetConnectorPort() override { return 0; }
    std::uint16_t GetDiscoveryPort() override { return 0; }
    std::uint16_t GetThumbnailPort() override { return 0; }
    std::uint16_t GetFileTransferPort() override { return 0; }
    wstring GetNickname() override { return {}; }
    void SetNickname(const wstring&) override {}
    int GetStartupMode() override { return 3; }
    bool IsInternetConnected() override { return true; }
    std::uint16_t GetRejoinTimeout() override { return 180; }
    std::uint16_t GetRejoinNoInternetTimeout() override { return 600; }
};

// A bridge on a fake session, with a host window and the broker's pipe.
class CBridgeRig {
public:
    CBridgeRig()
    {
        // The factory is stored now and called when the bridge starts, once for each session. It
        // captures the rig, so the bridge must not outlive it.
        m_bridge = std::make_shared<CStudentClassroomManager>(
            [this](std::shared_ptr<IStudentDataRequest> spData, std::shared_ptr<IStudentClassroomEvents> spEvents,
                   int nKind, std::shared_ptr<IOmbrixClassroomManager>& spRepository,
                   std::shared_ptr<COmbrixSocketFactory> spSockets) {
                // The suffixes appear only when an argument is null, so a plain "create kind 1" in
                // an expected journal also proves that data and sockets were passed.
                m_spJournal->push_back(std::string("create kind ") + std::to_string(nKind) +
                                       (spData ? "" : " without data") + (spSockets ? "" : " without sockets"));
                // Both sides are compared as the events interface, because a base subobject may
                // have another address than the whole bridge. m_bridge is already set here, since
                // the factory runs in Start and not in the bridge's constructor.
                m_bEventsAreTheBridge = spEvents.get() == static_cast<IStudentClassroomEvents*>(m_bridge.get());
                // Each session of a rig gets the same repository, so classrooms a test added are
                // still there after a restart.
                spRepository = m_spRepository;
                auto spManager =
                    std::make_shared<CFakeStudentManager>("manager" + std::to_string(++m_nManagers), m_spJournal);
                // Points at the newest manager; after a second Start the tests read the second
                // session's records here.
                m_spManager = spManager;
                // Runs before the manager is returned, so the scripted results are in place when
                // the bridge first calls Start on it.
                if (m_configure) {
                    m_configure(*spManager);
                }
                return spManager;
            });
    }
    // The bridge has to go while the host window and the broker still exist, because requests
    // still queued are made as it goes. Resetting it here keeps that order even if the members are
    // rearranged.
    ~CBridgeRig() { m_bridge.reset(); }

    bool Start(std::shared_ptr<IStudentDataRequest> spData = std::make_shared<CNoData>())
    {
        // What was posted during Start is dropped by the drain, so the first call of Messages
        // holds what the test itself caused.
        const bool bStarted = m_bridge->Start(m_host.Handle(), spData);
        m_host.Drain();
        return bStarted;
    }
    // Waits until the window has handled everything posted so far, then hands out the message
    // numbers. The drain empties the window's record, so a second call returns just what came
    // after the first.
    std::vector<std::uint32_t> Messages()
    {
        std::vector<std::uint32_t> messages;
        for (const auto& received : m_host.Drain()) {
            messages.push_back(received.message);
        }
        return messages;
    }
    std::vector<BrokerRequest> BrokerRequests()
    {
        // Requests are made apart from the events that cause them, so reading without this flush
        // could miss the last ones. Unlike Messages, the broker's record is not emptied: the list
        // covers the whole life of the rig.
        EXPECT_TRUE(m_bridge->FlushBrokerRequests(std::chrono::seconds(10)));
        return m_broker.Owner().Requests();
    }
    std::vector<std::string> Journal() const { return *m_spJournal; }
    // The broker sits on the first request, the attention's block, until
    // its release is set.
    CRecordingBrokerOwner& HoldBrokerOnAttention()
    {
        // The hold is armed before the event and is used up by one request, so later ones pass
        // freely. Once m_entered is set, the block has been recorded but not yet answered. The
        // caller has to set m_release; until then the queue behind this request stands still, and
        // the bridge cannot finish going either.
        CRecordingBrokerOwner& broker = m_broker.Owner();
        broker.m_bHold = true;
        m_bridge->OnAttentionStart(nullptr);
        EXPECT_TRUE(broker.m_entered.Wait());
        return broker;
    }

    // Broker and window are declared ahead of the bridge, so they are constructed before it and
    // destroyed after it.
    CBrokerServer m_broker;
    CHostWindow m_host;
    std::shared_ptr<std::vector<std::string>> m_spJournal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<IOmbrixClassroomManager> m_spRepository = CreateClassroomManager(eRepositoryTransient);
    // Called for each new manager, not just the first. A test may replace it between two starts,
    // as the restart test does to make the third session fail.
    std::function<void(CFakeStudentManager&)> m_configure;
    std::shared_ptr<CFakeStudentManager> m_spManager;
    bool m_bEventsAreTheBridge = false;
    int m_nManagers = 0;
    std::shared_ptr<CStudentClassroomManager> m_bridge;
};

// Every event the bridge tells its host window of, one each, a counted frame
// among them; the count of frames freed starts again at 0.
void SendEveryHostEvent(CStudentClassroomManager& bridge, const std::shared_ptr<IOmbrixEntityClassroom>& spClassroom)
{
    g_nFramesDestroyed = 0;
    bridge.OnClassroomAvailable(spClassroom);
    bridge.OnClassroomUnavailable(spClassroom);
    // The raw pointer passes ownership to the bridge, which must free the frame itself when it
    // cannot hand it to a window.
    bridge.OnDemoUpdateFrame(new CCountedFrame());
    bridge.OnDataReceived(std::make_shared<CDataContainer>(2, Utf16Bytes(u"https://a.example")));
    bridge.OnAttentionStart(nullptr);
    // Option 1 is a windowed demo and takes no input block. The broker therefore sees just the
    // attention's pair, block 1 and block 0, which is what the callers of this function expect.
    bridge.OnDemoStart(std::make_shared<CDemoDataImpl>(1));
    bridge.OnDemoSetCursorPosition(1, 2);
    // Reason 4 is the dismissal that reaches the host as a message of its own; reason 2 would post
    // nothing here.
    bridge.OnStudentDismissed(4);
    bridge.OnAttentionStop();
    bridge.OnDemoStop();
}

using BridgeTest = CPipeFolderFixture;

using Events = std::function<void(IStudentClassroomEvents&)>;

// Returns the call instead of making it, so that a table can list a case as a script and replay it
// on a new bridge. The builders below work the same way.
Events Attention()
{
    return [](IStudentClassroomEvents& e) { e.OnAttentionStart(nullptr); };
}
Events AttentionStop()
{
    return [](IStudentClassroomEvents& e) { e.OnAttentionStop(); };
}
// The low byte of the option decides: 0 is full screen and asks the broker for an input block,
// while 1 and 2 are windowed and ask for nothing. The data object is made at replay, so each call
// gets a new one.
Events Demo(std::uint16_t nOption)
{
    return [nOption](IStudentClassroomEvents& e) { e.OnDemoStart(std::make_shared<CDemoDataImpl>(nOption)); };
}
Events DemoChanged(std::uint16_t nOption)
{
    return [nOption](IStudentClassroomEvents& e) { e.OnDemoChanged(std::make_shared<CDemoDataImpl>(nOption)); };
}
Events DemoStop()
{
    return [](IStudentClassroomEvents& e) { e.OnDemoStop(); };
}
Events Filter()
{
    return [](IStudentClassroomEvents& e) { e.OnWebFilterStart(); };
}
Events FilterStop()
{
    return [](IStudentClassroomEvents& e) { e.OnWebFilterStop(); };
}
// The states as the cases use them: 0 Connected, 1 Connecting, 2 Disconnected, 3 Disconnecting; 9
// stands for an unknown one.
Events State(int nState)
{
    return [nState](IStudentClassroomEvents& e) { e.OnStateChanged(nState); };
}

}  // namespace

TEST_F(BridgeTest, EventsBecomeMessagesAndBrokerRequestsInOrder)
{
    // The last two numbers are the blocks and filters the bridge still holds after the events. A
    // granted request raises the count, a granted release lowers it, and a refused one leaves it
    // as it was.
    struct Case {
        const char* name;
        std::vector<Events> events;
        std::vector<std::uint32_t> replies;  // the broker's answers in turn, then 0
        std::vector<std::uint32_t> messages;
        std::vector<BrokerRequest> requests;
        std::int32_t nBlocks;
        std::int32_t nFilters;
    };
    // Take the attention block the broker refused. The first request gets kRefused and the count
    // stays 0; the demo's request gets 0 and the count becomes 1. AttentionStop still posts its
    // message but sends no release, because the attention holds nothing, so the demo's block
    // remains and the count ends at 1. A single shared count without an owner for each block would
    // release the demo's block here.
    const std::vector<Case> cases = {
        {"attention start and stop",
         {Attention(), AttentionStop()},
         {},
         {WM_ATTENTION_START, WM_ATTENTION_STOP},
         {Request(kBlock, 1), Request(kBlock, 0)},
         0,
         0},
        {"an exclusive demo during attention adds a block; its stop gives back its own",
         {Attention(), Demo(0), DemoStop()},
         {},
         {WM_ATTENTION_START, WM_DEMO_START, WM_DEMO_STOP},
         {Request(kBlock, 1), Request(kBlock, 1), Request(kBlock, 0)},
         1,
         0},
        {"a windowed demo during attention releases nothing: the attention block stays",
         {Attention(), Demo(1), DemoStop(), DemoChanged(2), DemoStop()},
         {},
         {WM_ATTENTION_START, WM_DEMO_START, WM_DEMO_STOP, WM_DEMO_STOP, WM_DEMO_START, WM_DEMO_STOP},
         {Request(kBlock, 1)},
         1,
         0},
        {"a demo changed from full screen to a window gives its block back",
         {Demo(0), DemoChanged(1)},
         {},
         {WM_DEMO_START, WM_DEMO_STOP, WM_DEMO_START},
         {Request(kBlock, 1), Request(kBlock, 0)},
         0,
         0},
        {"an attention block the broker refused is not taken from the demo",
         {Attention(), Demo(0), AttentionStop()},
         {kRefused},
         {WM_ATTENTION_START, WM_DEMO_START, WM_ATTENTION_STOP},
         {Request(kBlock, 1), Request(kBlock, 1)},
         1,
         0},
        {"a refused attention release is asked for again at the next stop",
         {Attention(), AttentionStop(), AttentionStop()},
         {0, kRefused},
         {WM_ATTENTION_START, WM_ATTENTION_STOP, WM_ATTENTION_STOP},
         {Request(kBlock, 1), Request(kBlock, 0), Request(kBlock, 0)},
         0,
         0},
        {"a refused demo release too, and the attention block stays",
         {Attention(), Demo(0), DemoStop(), DemoStop()},
         {0, 0, kRefused},
         {WM_ATTENTION_START, WM_DEMO_START, WM_DEMO_STOP, WM_DEMO_STOP},
         {Request(kBlock, 1), Request(kBlock, 1), Request(kBlock, 0), Request(kBlock, 0)},
         1,
         0},
        {"Connected stops every feature before it is posted",
         {Attention(), Demo(0), Filter(), State(0)},
         {},
         {WM_ATTENTION_START, WM_DEMO_START, WM_ATTENTION_STOP, WM_DEMO_STOP, WM_CLASSROOM_CONNECTED},
         {Request(kBlock, 1), Request(kBlock, 1), Request(kFilter, 1), Request(kBlock, 0), Request(kFilter, 0),
          Request(kBlock, 0)},
         0,
         0},
        {"Disconnected with nothing running asks the broker for nothing",
         {State(2)},
         {},
         {WM_ATTENTION_STOP, WM_DEMO_STOP, WM_CLASSROOM_DISCONNECTED},
         {},
         0,
         0},
        {"Connecting is posted, Disconnecting and unknown states are not",
         {State(1), State(3), State(9)},
         {},
         {WM_CLASSROOM_CONNECTING},
         {},
         0,
         0},
        {"web filter start and stop; a stop with nothing granted sends nothing",
         {Filter(), FilterStop(), FilterStop()},
         {},
         {},
         {Request(kFilter, 1), Request(kFilter, 0)},
         0,
         0},
        {"a refused web filter start is never stopped",
         {Filter(), FilterStop()},
         {kRefused},
         {},
         {Request(kFilter, 1)},
         0,
         0},
        {"a refused release keeps the count, and the next one repeats it",
         {Filter(), FilterStop(), FilterStop()},
         {0, kRefused},
         {},
         {Request(kFilter, 1), Request(kFilter, 0), Request(kFilter, 0)},
         0,
         0},
        {"dismissal by the teacher only",
         {[](IStudentClassroomEvents& e) { e.OnStudentDismissed(2); },
          [](IStudentClassroomEvents& e) { e.OnStudentDismissed(4); }},
         {},
         {WM_STUDENT_DISMISSED},
         {},
         0,
         0},
        {"remote control, live view, control and the reserved slots leave no trace",
         {[](IStudentClassroomEvents& e) {
             e.OnRemoteControlKeyboard(std::make_shared<CRemoteControlKbdData>(0x1E));
             e.OnRemoteControlMouse(nullptr);
             e.OnRemoteControlStart();
             e.OnRemoteControlStop();
             e.OnReserved18();
             e.OnReserved19();
             e.OnLiveViewStart();
             e.OnLiveViewStop();
             e.OnControl(7);
         }},
         {},
         {},
         {},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig for each case gives counts, journal and broker record a fresh start. The rig
        // before it is gone by now and has closed its pipe server, so the same pipe name can be
        // served again.
        CBridgeRig rig;
        ASSERT_TRUE(rig.m_broker.IsListening());
        ASSERT_TRUE(rig.Start());
        // Scripted after Start and before the first event, so the first answer goes to the first
        // request the case itself causes.
        rig.m_broker.Owner().ScriptReplies(c.replies);
        for (const auto& event : c.events) {
            event(*rig.m_bridge);
        }
        EXPECT_EQ(rig.Messages(), c.messages);
        EXPECT_EQ(rig.BrokerRequests(), c.requests);
        // Read after BrokerRequests on purpose: the counts follow the broker's replies, and the
        // flush in that call makes sure those have come in.
        EXPECT_EQ(rig.m_bridge->GetInputBlockCount(), c.nBlocks);
        EXPECT_EQ(rig.m_bridge->GetWebFilterCount(), c.nFilters);
    }
}

TEST_F(BridgeTest, PayloadsAndParametersReachTheHostWindow)
{
    CBridgeRig rig;
    ASSERT_TRUE(rig.Start());
    auto spClassroom = AddClassroom(*rig.m_spRepository, "C-1", u"Physik \u00e9t\u00e9", u"TEACHER-PC", false);
    const wstring address = u"https://example.org/lesson?a=1";  // 30 characters
    auto* pFrame = new CCountedFrame();
    // Taken before the frame is given away, and cast to the interface under which the window takes
    // its payload. It serves as a number to compare; the frame itself may be freed long before the
    // comparison.
    const auto frameAddress = reinterpret_cast<LParam>(static_cast<IOmbrixImage*>(pFrame));

    rig.m_bridge->OnClassroomAvailable(spClassroom);
    rig.m_bridge->OnClassroomUnavailable(spClassroom);
    rig.m_bridge->OnDemoStart(std::make_shared<CDemoDataImpl>(0x0100));  // low byte 0: full screen
    rig.m_bridge->OnDemoStart(std::make_shared<CDemoDataImpl>(1));
    // The cursor arrives as 16 unsigned bits: -5 is passed as 0xFFFB, or 65531. The bridge has to
    // read it as signed again, or the window would get 65531 where -5 is expected below.
    rig.m_bridge->OnDemoSetCursorPosition(static_cast<std::uint16_t>(-5), 7);
    rig.m_bridge->OnDemoUpdateFrame(pFrame);
    // The 30 characters give 60 bytes, and the extra one makes 61. The address must still arrive
    // with 30 characters.
    auto bytes = Utf16Bytes(address);
    bytes.push_back(0x41);  // an odd last byte is no character
    rig.m_bridge->OnDataReceived(std::make_shared<CDataContainer>(2, bytes));

    const auto received = rig.m_host.Drain();
    // An assertion that ends the test, because the lines below index up to 6.
    ASSERT_EQ(received.size(), 7u);
    EXPECT_EQ(received[0].message, WM_CLASSROOM_AVAILABLE);
    // The first parameter tells the two classroom messages apart as well: 0 when one becomes
    // available, 1 when it goes.
    EXPECT_EQ(received[0].wParam, 0u);
    EXPECT_EQ(received[0].item.m_strId, "C-1");
    EXPECT_EQ(received[0].item.m_strName, u"Physik \u00e9t\u00e9");
    EXPECT_EQ(received[0].item.m_strInfo, u"TEACHER-PC");
    EXPECT_EQ(received[1].message, WM_CLASSROOM_UNAVAILABLE);
    EXPECT_EQ(received[1].wParam, 1u);
    EXPECT_EQ(received[1].item.m_strId, "C-1");
    // A classroom that goes is named by its id alone, although the entity passed in had a name and
    // a teacher.
    EXPECT_TRUE(received[1].item.m_strName.empty());
    EXPECT_TRUE(received[1].item.m_strInfo.empty());
    EXPECT_EQ(received[2].message, WM_DEMO_START);
    // 1 means full screen and 0 a window, the reverse of the option's low byte.
    EXPECT_EQ(received[2].wParam, 1u);
    EXPECT_EQ(received[3].wParam, 0u);
    EXPECT_EQ(received[4].message, WM_DEMO_CURSOR_POS);
    EXPECT_EQ(static_cast<std::intptr_t>(received[4].wParam), -5);
    EXPECT_EQ(received[4].lParam, 7);
    EXPECT_EQ(received[5].message, WM_DEMO_FRAME);
    EXPECT_EQ(received[5].lParam, frameAddress);
    EXPECT_EQ(rig.m_host.FramesFreed(), 1);
    EXPECT_EQ(received[6].message, WM_URL_RECEIVED);
    EXPECT_EQ(received[6].address, address);
}

// A lone surrogate in the teacher's address is no failure of the bridge: the
// log shows the address repaired, and the window still gets it as sent.
TEST_F(BridgeTest, AnIllFormedWebAddressIsLoggedRepairedAndStillPosted)
{
    CBridgeRig rig;
    ASSERT_TRUE(rig.Start());
    // The hex escape ends at the x, which is no hex digit, so the string holds the single unit
    // 0xD800 followed by a plain x. The newline tests whether an address can begin a log line of
    // its own.
    const wstring address = u"https://example.org/\xD800x\nforged";
    CLogCapture log;
    rig.m_bridge->OnDataReceived(std::make_shared<CDataContainer>(2, Utf16Bytes(address)));

    const auto received = rig.m_host.Drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_URL_RECEIVED);
    EXPECT_EQ(received[0].address, address);
    // The surrogate appears as U+FFFD, in UTF-8 EF BF BD, and the newline as a question mark, so
    // the entry stays on one line.
    EXPECT_TRUE(log.Has(
        "CStudentClassroomManager::OnDataReceived URL received https://example.org/\xEF\xBF\xBDx?forged", 1));
    EXPECT_EQ(log.CountPrefix("Exception caught:"), 0u);
}

namespace {

// A demo frame that counts the frames alive, each a 10 x 10 change right of
// the one before it.
class CLiveFrame : public OmbrixChangedFrame {
public:
    // The counter is held by reference and must outlive the frames, including one still waiting in
    // a queue. It counts frames wherever they are, in the window's queue or in the bridge.
    explicit CLiveFrame(std::atomic<int>& live) : m_live(live) { ++m_live; }
    ~CLiveFrame() override { --m_live; }

private:
    std::atomic<int>& m_live;
};

// A window on the calling thread that takes each demo frame as the main
// window does, remembering what it said of its changes, only when the
// thread pumps.
class CFrameTaker : public IWindowProcedure {
public:
    // Plain copies, because the frame they come from is freed when the handler returns.
    struct Taken {
        std::uint64_t serial, base;
        std::vector<Rect> parts;
    };
    LResult HandleMessage(WindowHandle, std::uint32_t message, WParam, LParam lParam) override
    {
        if (message == WM_DEMO_FRAME) {
            const auto frame = ombrix::TakePayload<IOmbrixImage>(lParam);
            // The payload travels as the general image interface; what changed is known only to
            // the derived frame, so a frame of another kind is taken and freed without a record.
            auto* pChanged = dynamic_cast<OmbrixChangedFrame*>(frame.get());
            if (pChanged != nullptr) {
                // Everything wanted from the frame is copied before Received is called.
                m_taken.push_back({pChanged->GetSerial(), pChanged->GetBase(), pChanged->GetChanges().Parts()});
                pChanged->Received();
            }
        }
        return 0;
    }
    std::vector<Taken> m_taken;
};

void PumpQueued()
{
    ThreadMessage message;
    // Looks at the queue again after each message, so one posted during a dispatch is handled in
    // the same call. The test below relies on this: taking the first frame makes the second one
    // follow, and a single pump collects both.
    while (PeekMessage(&message, true)) {
        DispatchMessage(message);
    }
}

}  // namespace

// A main thread that stalls holds one demo frame in its queue and the bridge
// one more, the latest, with the changes of every frame it replaced: never a
// frame for each the receiver made. Once the window takes the frame in
// flight the latest follows, and after it a frame goes at once again.
TEST_F(BridgeTest, AtMostOneDemoFrameIsInFlightToAStalledWindow)
{
    CBridgeRig rig;
    auto taker = std::make_shared<CFrameTaker>();
    const WindowHandle window = CreateWindowHandle(taker);  // this thread's: it pumps only when told
    // Starts the bridge directly, since the rig's own Start would give it the host window, whose
    // thread pumps all the time and would never stall.
    ASSERT_TRUE(rig.m_bridge->Start(window, std::make_shared<CNoData>()));
    std::atomic<int> live{0};
    // The serial of the frame made last, which the next one names as its base; 0 means there was
    // none before.
    std::uint64_t nLast = 0;
    auto next = [&](int k) {
        auto frame = std::make_unique<CLiveFrame>(live);
        COmbrixFrameChanges changes;
        // Frame k covers x from k * 10 to k * 10 + 10, so frame 3 changes 30 to 40. Neighbours
        // touch without overlapping, which lets a merged run come out as one rectangle.
        changes.Add(Rect{k * 10, 0, k * 10 + 10, 10});
        // The old nLast has to be used as the base before the next line replaces it with this
        // frame's own serial.
        frame->SetChanges(nLast, changes);
        nLast = frame->GetSerial();
        return frame;
    };
    // From the session's thread, while this one does not pump.
    std::thread([&] {
        for (int k = 0; k < 100; ++k) {
            // release hands ownership to the bridge. The count checked next shows that a replaced
            // frame is freed by the time this call returns and not later.
            rig.m_bridge->OnDemoUpdateFrame(next(k).release());
            EXPECT_LE(live.load(), 2) << "one in the window's queue, one waiting";
        }
    }).join();
    EXPECT_EQ(live.load(), 2);
    PumpQueued();
    // Of 100 frames the window sees two: number 0, which went out at once, and number 99, which
    // had replaced 1 to 98 while it waited.
    ASSERT_EQ(taker->m_taken.size(), 2u);
    EXPECT_EQ(taker->m_taken[0].base, 0u);
    EXPECT_EQ(taker->m_taken[1].serial, nLast);
    // Number 99 was made on the base of number 98, which the window never saw. When frames are
    // merged the base must move back to number 0, or the window would apply the changes to the
    // wrong picture.
    EXPECT_EQ(taker->m_taken[1].base, taker->m_taken[0].serial) << "it follows the frame the window took";
    // Frames 1 to 99 cover x from 1 * 10 to 99 * 10 + 10, joined here into one part from 10 to
    // 1000. Number 0 is left out because the window has already taken it.
    EXPECT_EQ(taker->m_taken[1].parts, (std::vector<Rect>{{10, 0, 1000, 10}})) << "with every change since";
    EXPECT_EQ(live.load(), 0);

    rig.m_bridge->OnDemoUpdateFrame(next(100).release());
    PumpQueued();
    ASSERT_EQ(taker->m_taken.size(), 3u);
    // Nothing was replaced this time, so the frame keeps the base it was made with, the serial of
    // number 99.
    EXPECT_EQ(taker->m_taken[2].base, taker->m_taken[1].serial) << "nothing in flight: sent at once";
    EXPECT_EQ(live.load(), 0);

    // A frame waiting when the demo ends goes with it.
    rig.m_bridge->OnDemoUpdateFrame(next(101).release());
    // Number 101 is in the window's queue by now, so this one has to wait in the bridge.
    rig.m_bridge->OnDemoUpdateFrame(next(102).release());
    EXPECT_EQ(live.load(), 2);
    rig.m_bridge->OnDemoStop();
    // The waiting frame is freed by the stop. The one in flight belongs to the window's queue and
    // is freed when the window takes it, which the next pump does.
    EXPECT_EQ(live.load(), 1);
    PumpQueued();
    EXPECT_EQ(live.load(), 0);
    // Stopped while the window still exists, so that nothing is posted to a handle already
    // destroyed.
    rig.m_bridge->Stop();
    DestroyWindowHandle(window);
}

TEST_F(BridgeTest, BadInputIsLoggedAndPostsNothing)
{
    CBridgeRig rig;
    ASSERT_TRUE(rig.Start());
    // Captured after Start, so the lines checked below come from the five calls and not from the
    // setup.
    CLogCapture log;
    std::shared_ptr<IOmbrixEntityClassroom> spNoInfo;  // a classroom without its machine face is refused too
    rig.m_bridge->OnClassroomAvailable(spNoInfo);
    rig.m_bridge->OnClassroomUnavailable(nullptr);
    rig.m_bridge->OnDataReceived(nullptr);
    // Type 2 is accepted, but the container is empty and its GetData fails. The next call has
    // bytes and an unexpected type, so the two reach different log lines.
    rig.m_bridge->OnDataReceived(std::make_shared<CDataContainer>(2, std::vector<std::uint8_t>()));
    rig.m_bridge->OnDataReceived(std::make_shared<CDataContainer>(5, std::vector<std::uint8_t>{1, 2}));

    EXPECT_TRUE(rig.Messages().empty());
    EXPECT_TRUE(log.Has("CStudentClassroomManager::OnClassroomAvailable - invalid input object.", 3));
    EXPECT_TRUE(log.Has("CStudentClassroomManager::OnClassroomUnavailable - invalid classroom object.", 3));
    EXPECT_TRUE(log.Has("CStudentClassroomManager::OnDataReceived - null spDataContainer", 3));
    EXPECT_TRUE(log.Has("CStudentClassroomManager::OnDataReceived - could not get data container data", 3));
    EXPECT_TRUE(log.Has("CStudentClassroomManager::OnDataReceived Unexpected DataContainer Type 5", 2));
}

TEST_F(BridgeTest, EveryPayloadOfAFailedPostIsFreedOnceWithItsLine)
{
    CBridgeRig rig;
    // A host window that is gone: every post fails.
    WindowHandle gone = 0;
    // Window and thread are both gone after the join, which leaves a handle that is not 0 but can
    // no longer be posted to. A handle of 0 would mean something else to the bridge: no host at
    // all.
    std::thread([&] {
        gone = CreateWindowHandle(std::make_shared<CNullProcedure>());
        DestroyWindowHandle(gone);
    }).join();
    ASSERT_TRUE(rig.m_bridge->Start(gone, std::make_shared<CNoData>()));
    auto spClassroom = AddClassroom(*rig.m_spRepository, "C-1", u"A", u"T", false);
    CLogCapture log;
    SendEveryHostEvent(*rig.m_bridge, spClassroom);

    // With no window to take the frame, the bridge itself has to free it, and the count shows that
    // it did.
    EXPECT_EQ(g_nFramesDestroyed.load(), 1);
    // Ten lines for the ten events of SendEveryHostEvent. Counting exactly one of each catches a
    // missing report as well as a repeated one.
    for (const char* line : {
             "CStudentClassroomManager::OnClassroomAvailable - failed to post message",
             "CStudentClassroomManager::OnClassroomUnavailable - failed to post message",
             "CStudentClassroomManager::OnDemoUpdateFrame: could not post demo update frame",
             "CStudentClassroomManager::OnDataReceived: could not send URL",
             "CStudentClassroomManager::OnAttentionStart: could not post start attention",
             "CStudentClassroomManager::OnDemoStart: could not post start demo",
             "CStudentClassroomManager::OnDemoSetCursorPosition: could not post demo set cursor position",
             "CStudentClassroomManager::OnStudentDismissed - could not send the message for dismissed student.",
             "CStudentClassroomManager::StopAtentionFeature: could not post stop attention",
             "CStudentClassroomManager::StopDemoFeature: could not post stop demo",
         }) {
        EXPECT_EQ(log.Count(line, 3), 1u) << line;
    }
    // The broker request follows the failed post all the same.
    EXPECT_EQ(rig.BrokerRequests(), (std::vector<BrokerRequest>{Request(kBlock, 1), Request(kBlock, 0)}));
}

TEST_F(BridgeTest, WithoutAHostWindowNobodyIsToldAndEveryPayloadIsFreed)
{
    // The program without a window takes the session's events itself.
    CBridgeRig rig;
    // A window handle of 0 is a valid way to start, not an error. Posts are then left out, so
    // unlike the failed posts above they must leave no log line.
    ASSERT_TRUE(rig.m_bridge->Start(0, std::make_shared<CNoData>()));
    auto spClassroom = AddClassroom(*rig.m_spRepository, "C-1", u"A", u"T", false);
    CLogCapture log;
    SendEveryHostEvent(*rig.m_bridge, spClassroom);

    EXPECT_EQ(g_nFramesDestroyed.load(), 1);
    EXPECT_EQ(log.CountPrefix("CStudentClassroomManager::", 3), 0u) << "no failure to report";
    // The features' broker requests are made all the same.
    EXPECT_EQ(rig.BrokerRequests(), (std::vector<BrokerRequest>{Request(kBlock, 1), Request(kBlock, 0)}));
}

TEST_F(BridgeTest, StopWaitsForTheTeacherOnlyWhileALeaveIsUnderWay)
{
    struct Case {
        const char* name;
        int nState;                  // the state the session last reported
        bool bLeave;                 // what LeaveClassroom answers
        bool bDisconnectedInLeave;   // Disconnected reported during the leave
        bool bTimesOut;
    };
    // The wait depends on three things: the bridge must think it is in a classroom, the leave must
    // be granted, and Disconnected must still be outstanding. Each of the first three cases takes
    // one of them away, and the last keeps all three and runs into the bound.
    const std::vector<Case> cases = {
        {"out of a classroom: no leave is asked for", 2, true, false, false},
        {"a leave the session refuses: nothing to wait for", 0, false, false, false},
        {"Disconnected during the leave ends the wait at once", 0, true, true, false},
        {"never disconnected: the wait ends after its bound", 1, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBridgeRig rig;
        rig.m_configure = [&](CFakeStudentManager& manager) {
            manager.m_bLeave = c.bLeave;
            // The hook joins its thread before the leave returns. The bridge therefore must not
            // hold a lock across LeaveClassroom that OnStateChanged needs, or both would wait for
            // each other. The report also comes before the wait begins, so it has to be remembered
            // and not missed.
            if (c.bDisconnectedInLeave) {
                // Reported from another thread, as the session layer does,
                // before the leave returns.
                manager.m_onLeave = [&rig] { std::thread([&rig] { rig.m_bridge->OnStateChanged(2); }).join(); };
            }
        };
        ASSERT_TRUE(rig.Start());
        // Comes before the attention because Connected and Disconnected stop the running features;
        // in the other order the block would be gone before Stop was tested.
        rig.m_bridge->OnStateChanged(c.nState);
        rig.m_bridge->OnAttentionStart(nullptr);
        // Empties the window's record, so the later comparison begins with what Stop posts.
        rig.Messages();
        CLogCapture log;

        // Stop reports success even when the wait for Disconnected runs out; the log line is the
        // one sign of it.
        EXPECT_TRUE(rig.m_bridge->Stop());

        EXPECT_EQ(log.Count("CStudentClassroomManager::Stop WaitForSingleObject timed out", 2), c.bTimesOut ? 1u : 0u);
        const bool bInClassroom = c.nState == 0 || c.nState == 1;
        std::vector<std::string> journal = {"create kind 1", "manager1 Start", "manager1 Leave", "manager1 Stop"};
        // Entry 2 is "manager1 Leave". Outside a classroom the session is stopped without being
        // asked to leave first.
        if (!bInClassroom) {
            journal.erase(journal.begin() + 2);
        }
        EXPECT_EQ(rig.Journal(), journal);
        // Every feature stopped, and the block given back before Stop returned.
        // (Disconnected stops them too.)
        std::vector<std::uint32_t> expected = {WM_ATTENTION_STOP, WM_DEMO_STOP};
        // Disconnected stops the features and is then posted itself, and Stop goes on to stop them
        // once more. That gives two pairs of stop messages but a single release at the broker,
        // because nothing is held the second time.
        if (c.bDisconnectedInLeave) {
            expected = {WM_ATTENTION_STOP, WM_DEMO_STOP, WM_CLASSROOM_DISCONNECTED, WM_ATTENTION_STOP, WM_DEMO_STOP};
        }
        EXPECT_EQ(rig.Messages(), expected);
        // Reads the broker's record directly, without the flush of BrokerRequests. The release
        // must be there already, which proves that Stop waited for it.
        EXPECT_EQ(rig.m_broker.Owner().Requests(),
                  (std::vector<BrokerRequest>{Request(kBlock, 1), Request(kBlock, 0)}));
        EXPECT_EQ(rig.m_bridge->GetInputBlockCount(), 0);
        // The window is let go: later events reach nobody.
        rig.m_bridge->OnStateChanged(1);
        EXPECT_TRUE(rig.Messages().empty());
    }
}

// The host is told how a class is joined and why it ends: the pupil's leave
// only when the pupil asked for one, a dismissal as its message box says, a
// lost connection being restored and then lost for good, a join that never
// came up.
TEST_F(BridgeTest, TheHostIsToldHowAClassIsJoinedAndWhyItEnds)
{
    using Told = std::pair<std::uint32_t, WParam>;
    // Disconnect is on the bridge's other interface, so the reference is cast across. A bridge
    // that lacked that interface would throw here.
    const Events leave = [](IStudentClassroomEvents& e) { dynamic_cast<IStudentBridge&>(e).Disconnect(); };
    const auto dismissed = [](int nReason) {
        return Events([nReason](IStudentClassroomEvents& e) { e.OnStudentDismissed(nReason); });
    };
    struct Case {
        const char* name;
        bool bLeave;  // what LeaveClassroom answers
        std::vector<Events> events;
        std::vector<Told> told;
    };
    // The same state means different things depending on what came before. The first State(1) is a
    // join, but after State(0) it is a connection being restored. State(2) is a failed join if
    // Connected never came and a lost connection if it did. A granted leave turns it into the
    // pupil's own, a refused one changes nothing, and a dismissal wins even over a leave already
    // under way.
    const std::vector<Case> cases = {
        {"the pupil leaves",
         true,
         {State(1), State(0), leave, State(3), State(2)},
         {{WM_CLASSROOM_CONNECTING, kClassroomJoining},
          {WM_CLASSROOM_CONNECTED, 0},
          {WM_CLASSROOM_DISCONNECTED, kClassroomLeft}}},
        {"the pupil ends a join",
         true,
         {State(1), leave, State(3), State(2)},
         {{WM_CLASSROOM_CONNECTING, kClassroomJoining}, {WM_CLASSROOM_DISCONNECTED, kClassroomLeft}}},
        {"lost, restored, lost for good",
         true,
         {State(1), State(0), State(1), State(0), State(1), State(2)},
         {{WM_CLASSROOM_CONNECTING, kClassroomJoining},
          {WM_CLASSROOM_CONNECTED, 0},
          {WM_CLASSROOM_CONNECTING, kClassroomRestoring},
          {WM_CLASSROOM_CONNECTED, 0},
          {WM_CLASSROOM_CONNECTING, kClassroomRestoring},
          {WM_CLASSROOM_DISCONNECTED, kClassroomConnectionLost}}},
        {"a refused leave is not the pupil's leave",
         false,
         {State(1), State(0), leave, State(1), State(2)},
         {{WM_CLASSROOM_CONNECTING, kClassroomJoining},
          {WM_CLASSROOM_CONNECTED, 0},
          {WM_CLASSROOM_CONNECTING, kClassroomRestoring},
          {WM_CLASSROOM_DISCONNECTED, kClassroomConnectionLost}}},
        {"a join that never came up, and the next one",
         true,
         {State(1), State(2), State(1)},
         {{WM_CLASSROOM_CONNECTING, kClassroomJoining},
          {WM_CLASSROOM_DISCONNECTED, kClassroomJoinFailed},
          {WM_CLASSROOM_CONNECTING, kClassroomJoining}}},
        {"removed by the teacher",
         true,
         {State(1), State(0), dismissed(4), State(3), State(2)},
         {{WM_CLASSROOM_CONNECTING, kClassroomJoining},
          {WM_CLASSROOM_CONNECTED, 0},
          {WM_STUDENT_DISMISSED, 0},
          {WM_CLASSROOM_DISCONNECTED, kClassroomRemovedByTeacher}}},
        {"the class closed by the teacher, while the pupil was leaving",
         true,
         {State(1), State(0), leave, dismissed(2), State(2)},
         {{WM_CLASSROOM_CONNECTING, kClassroomJoining},
          {WM_CLASSROOM_CONNECTED, 0},
          {WM_CLASSROOM_DISCONNECTED, kClassroomClosedByTeacher}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBridgeRig rig;
        rig.m_configure = [&](CFakeStudentManager& manager) { manager.m_bLeave = c.bLeave; };
        ASSERT_TRUE(rig.Start());
        for (const auto& event : c.events) {
            event(*rig.m_bridge);
        }
        std::vector<Told> told;
        for (const auto& received : rig.m_host.Drain()) {
            // State changes also post the stop messages of attention and demo. Those are left out,
            // so the table holds just what tells the host about the class itself.
            if (received.message == WM_CLASSROOM_CONNECTING || received.message == WM_CLASSROOM_CONNECTED ||
                received.message == WM_CLASSROOM_DISCONNECTED || received.message == WM_STUDENT_DISMISSED) {
                told.emplace_back(received.message, received.wParam);
            }
        }
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(BridgeTest, SwitchingClassroomsJoinsTheNewOneExactlyOnceAfterTheLeave)
{
    CBridgeRig rig;
    // The leave has to be granted, since the new join is held back until the old class has been
    // left.
    rig.m_configure = [](CFakeStudentManager& manager) { manager.m_bLeave = true; };
    ASSERT_TRUE(rig.Start());
    auto spFirst = AddClassroom(*rig.m_spRepository, "A", u"First", u"T1", true);

    rig.m_bridge->Connect("B");
    EXPECT_EQ(rig.Messages(), (std::vector<std::uint32_t>{WM_CLASSROOM_CONNECT_REQUESTED}));
    // The leave is the latest call, so B has not been joined yet; the host already knows that a
    // connect was requested.
    EXPECT_EQ(rig.Journal().back(), "manager1 Leave");

    // The repository is updated ahead of the report, so that A no longer counts as connected when
    // the bridge handles Disconnected.
    spFirst->SetConnected(false);
    rig.m_bridge->OnStateChanged(2);
    // A second report must find no join waiting. If the bridge kept the id after using it, the
    // count below would be 2.
    rig.m_bridge->OnStateChanged(2);
    const auto journal = rig.Journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "manager1 Join B"), 1);
    EXPECT_EQ(journal.back(), "manager1 Join B");
}

TEST_F(BridgeTest, ConnectJoinsOrReportsTheFailure)
{
    struct Case {
        const char* name;
        bool bConnectedToA;
        bool bJoin;
        std::vector<std::uint32_t> messages;
    };
    const std::vector<Case> cases = {
        {"nothing connected: joined", false, true, {}},
        {"the same classroom again: the session refuses, the host is told", true, false, {WM_DISPLAY_MESSAGE}},
        {"a refused join", false, false, {WM_DISPLAY_MESSAGE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBridgeRig rig;
        rig.m_configure = [&](CFakeStudentManager& manager) { manager.m_bJoin = c.bJoin; };
        ASSERT_TRUE(rig.Start());
        AddClassroom(*rig.m_spRepository, "A", u"First", u"T1", c.bConnectedToA);
        rig.m_bridge->Connect("A");
        // The join reaches the session in all three cases, so the refusal comes from the session's
        // answer and not from a check made in the bridge.
        EXPECT_EQ(rig.Journal().back(), "manager1 Join A");
        EXPECT_EQ(rig.Messages(), c.messages);
    }
}

TEST_F(BridgeTest, NicknameGoesAsUtf16LittleEndianOnlyWhileConnected)
{
    CBridgeRig rig;
    ASSERT_TRUE(rig.Start());
    CLogCapture log;
    rig.m_bridge->SendNickname(u"Ann");
    // No classroom is connected yet, so nothing is sent. The empty log at the end shows that this
    // counts as normal and not as a failure.
    EXPECT_TRUE(rig.m_spManager->m_sent.empty());

    AddClassroom(*rig.m_spRepository, "A", u"First", u"T1", true);
    rig.m_bridge->SendNickname(u"Ann");
    // One unit, then a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which splits into D83D and
    // DE00. With the low byte first that gives 3D D8 00 DE, after C5 00 for the first letter.
    rig.m_bridge->SendNickname(u"\u00c5\U0001F600");
    ASSERT_EQ(rig.m_spManager->m_sent.size(), 2u);
    EXPECT_EQ(rig.m_spManager->m_sent[0].first, 1);
    // Three letters make six bytes: the text is sent without a terminating zero.
    EXPECT_EQ(rig.m_spManager->m_sent[0].second, (std::vector<std::uint8_t>{'A', 0, 'n', 0, 'n', 0}));
    EXPECT_EQ(rig.m_spManager->m_sent[1].second,
              (std::vector<std::uint8_t>{0xC5, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_TRUE(log.Empty());
}

TEST_F(BridgeTest, StartMakesTheSessionAndASecondStartEndsTheFirstOne)
{
    CBridgeRig rig;
    CLogCapture log;
    EXPECT_EQ(rig.m_bridge->GetOmbrixHelpers(), nullptr);
    EXPECT_TRUE(log.Has("CStudentClassroomManager::GetOmbrixHelpers - null TeacherManager", 3));

    // Null data is logged but does not stop the start. The journal below keeps the trace as
    // "without data".
    ASSERT_TRUE(rig.Start(nullptr));
    EXPECT_TRUE(log.Has("CStudentClassroomManager::Start - failed to create student data.", 2));
    EXPECT_TRUE(rig.m_bEventsAreTheBridge);
    EXPECT_NE(rig.m_bridge->GetOmbrixHelpers(), nullptr);
    ASSERT_TRUE(rig.Start());
    // The first session is stopped before the second is created, so the two never run side by
    // side. No leave appears, because no state had been reported and there was no class to leave.
    EXPECT_EQ(rig.Journal(), (std::vector<std::string>{"create kind 1 without data", "manager1 Start", "manager1 Stop",
                                                       "create kind 1", "manager2 Start"}));

    // Replaces the script for the next manager only; the two made before are not touched.
    rig.m_configure = [](CFakeStudentManager& manager) { manager.m_bStart = false; };
    EXPECT_FALSE(rig.Start());
    EXPECT_TRUE(log.Has("CStudentClassroomManager::Start - Start StudentManager failed.", 3));
    // A session that did not start lends no classrooms.
    AddClassroom(*rig.m_spRepository, "A", u"First", u"T1", true);
    std::shared_ptr<IOmbrixEntityClassroom> spConnected;
    // The repository does hold a connected classroom, and it was handed over by the factory. After
    // a failed start the bridge must still refuse to use it.
    EXPECT_FALSE(rig.m_bridge->GetConnectedClassroom(spConnected));
    EXPECT_TRUE(log.Has("CStudentClassroomManager::InternalGetConnectedClassroom - null IOmbrixClassroomManager.", 3));
}

TEST_F(BridgeTest, HitsGoToTheSessionsAnalyticsWithAnEmptyLabel)
{
    CBridgeRig rig;
    CLogCapture log;
    // Without a session there is no analytics to receive the hit, so it is logged and dropped, not
    // kept for later: after Start just one hit is found.
    rig.m_bridge->RecordHitEvent(u"Class", u"Join");
    EXPECT_TRUE(log.Has("CStudentClassroomManager::RecordHitEvent - invalid IBaseAnalytics", 3));
    ASSERT_TRUE(rig.Start());
    rig.m_bridge->RecordHitEvent(u"Class", u"Join");
    ASSERT_EQ(rig.m_spManager->m_hits.size(), 1u);
    EXPECT_EQ(rig.m_spManager->m_hits[0], (std::vector<wstring>{u"Class", u"Join", u""}));
    EXPECT_EQ(rig.m_spManager->m_nHitValue, 0);
}

// A release still queued as the bridge goes reaches the broker before the
// bridge is gone, in its turn.
TEST_F(BridgeTest, RequestsStillQueuedWhenTheBridgeGoesAreMade)
{
    CBridgeRig rig;
    ASSERT_TRUE(rig.Start());
    CRecordingBrokerOwner& broker = rig.HoldBrokerOnAttention();
    // Both calls return while the broker is held, and their requests wait in the queue behind the
    // first one.
    rig.m_bridge->OnWebFilterStart();
    rig.m_bridge->OnAttentionStop();
    rig.Messages();

    CLatch gone;
    // Done on a thread of its own, because the reset does not return until the queue is empty, and
    // this thread is the one that has to release the broker.
    std::thread host([&] {
        rig.m_bridge.reset();
        gone.Set();
    });
    // The short wait is expected to run out. It shows that the bridge is held up by its queue and
    // does not drop the requests.
    EXPECT_FALSE(gone.Wait(std::chrono::milliseconds(50))) << "the bridge went before its requests were made";
    broker.m_release.Set();
    host.join();
    // Read from the broker directly, since there is no bridge left to flush. The order matches
    // that of the events.
    EXPECT_EQ(broker.Requests(),
              (std::vector<BrokerRequest>{Request(kBlock, 1), Request(kFilter, 1), Request(kBlock, 0)}));
}

TEST_F(BridgeTest, AHeldBrokerDelaysOnlyItsRequestsNeverTheEvents)
{
    CBridgeRig rig;
    ASSERT_TRUE(rig.Start());
    CRecordingBrokerOwner& broker = rig.HoldBrokerOnAttention();

    // The broker sits on the first request; the session's events go on.
    rig.m_bridge->OnWebFilterStart();
    rig.m_bridge->OnStateChanged(1);
    rig.m_bridge->OnAttentionStop();
    // These three messages arrive while the first request is still unanswered, so the events did
    // not wait for the broker. The web filter has no message of its own.
    EXPECT_EQ(rig.Messages(),
              (std::vector<std::uint32_t>{WM_ATTENTION_START, WM_CLASSROOM_CONNECTING, WM_ATTENTION_STOP}));
    // Filter and release are still queued: requests go out one at a time, each after the answer to
    // the one before.
    EXPECT_EQ(broker.Requests().size(), 1u);

    // Must come before the flush in BrokerRequests, which would otherwise wait for a request that
    // nobody releases.
    broker.m_release.Set();
    EXPECT_EQ(rig.BrokerRequests(),
              (std::vector<BrokerRequest>{Request(kBlock, 1), Request(kFilter, 1), Request(kBlock, 0)}));
    EXPECT_EQ(rig.m_bridge->GetInputBlockCount(), 0);
    // The filter was not stopped, and Connecting does not end features as Connected and
    // Disconnected do, so its grant is still held.
    EXPECT_EQ(rig.m_bridge->GetWebFilterCount(), 1);
}

/*
 * Runs a student session without a window: commands arrive as lines on one descriptor, and replies
 * and events leave as JSON lines on another. Run starts the session, polls the input and an
 * optional signal descriptor, carries out the commands and stops the session at the end. Start
 * gives the bridge a callback that builds the session manager with an event tee in front of the
 * bridge's own events. Replies and events share one output, which holds events back while a
 * command is being carried out. Stop first leaves the classroom and waits for Disconnected, then
 * stops the bridge and releases the objects.
 */
#include "student_app/COmbrixHeadlessStudent.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "session/messages/COmbrixConnectionState.h"
#include "bridge/CStudentClassroomManager.h"
#include "student_app/COmbrixHeadlessEvents.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/control/CStudentManager.h"
#include "student_app/CStudentSettings.h"
#include "session/repository/IOmbrixClassroomManager.h"
#include "session/repository/IOmbrixEntity.h"
#include "session/contracts/IStudentManager.h"
#include "student_app/OmbrixHeadlessCommands.h"
#include "student_app/OmbrixJsonLine.h"
#include "platform/logging/OmbrixLog.h"
#include "common/OmbrixNetworkConverter.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::platform::base::Utf8ToUtf16;

using namespace ombrix::contracts;
using ombrix::bridge::CStudentClassroomManager;

using ombrix::control::CStudentSessionSettings;
using ombrix::control::CStudentManager;

using namespace ombrix::repository;

using ombrix::sockets::COmbrixSocketFactory;

using ombrix::messages::IOmbrixImage;
using ombrix::messages::IDataContainer;
using ombrix::messages::COmbrixConnectionState;

namespace ombrix::student_app {

namespace {

// The nickname's container type.
constexpr std::int32_t kNicknameData = 1;

// Each event to the JSON lines first, then to the bridge. Demo frames are
// described and freed by the lines alone: without a window nothing draws them.
class CEventTee : public IStudentClassroomEvents {
public:
    // The bridge's events are held weakly, so the tee does not lengthen their life. Once they are
    // gone, events still reach the lines.
    CEventTee(std::shared_ptr<COmbrixHeadlessEvents> spLines, std::weak_ptr<IStudentClassroomEvents> wpBridge)
        : m_spLines(std::move(spLines)), m_wpBridge(std::move(wpBridge))
    {
    }

    void OnStateChanged(int nState) override { Both(&IStudentClassroomEvents::OnStateChanged, nState); }
    void OnClassroomAvailable(std::shared_ptr<IOmbrixEntityClassroom> sp) override
    {
        Both(&IStudentClassroomEvents::OnClassroomAvailable, sp);
    }
    void OnClassroomUnavailable(std::shared_ptr<IOmbrixEntityClassroom> sp) override
    {
        Both(&IStudentClassroomEvents::OnClassroomUnavailable, sp);
    }
    void OnStudentDismissed(int nReason) override { Both(&IStudentClassroomEvents::OnStudentDismissed, nReason); }
    void OnAttentionStart(std::shared_ptr<IBlankScreenData> sp) override
    {
        Both(&IStudentClassroomEvents::OnAttentionStart, sp);
    }
    void OnAttentionStop() override { Both(&IStudentClassroomEvents::OnAttentionStop); }
    void OnWebFilterStart() override { Both(&IStudentClassroomEvents::OnWebFilterStart); }
    void OnWebFilterStop() override { Both(&IStudentClassroomEvents::OnWebFilterStop); }
    void OnDemoStart(std::shared_ptr<IDemoData> sp) override { Both(&IStudentClassroomEvents::OnDemoStart, sp); }
    void OnDemoStop() override { Both(&IStudentClassroomEvents::OnDemoStop); }
    void OnDemoChanged(std::shared_ptr<IDemoData> sp) override { Both(&IStudentClassroomEvents::OnDemoChanged, sp); }
    // Does not go through Both, because the frame is a raw pointer that its receiver frees. A
    // second receiver would be handed a frame that no longer exists.
    void OnDemoUpdateFrame(IOmbrixImage* pFrame) override { m_spLines->OnDemoUpdateFrame(pFrame); }
    void OnDemoSetCursorPosition(std::uint16_t nX, std::uint16_t nY) override
    {
        Both(&IStudentClassroomEvents::OnDemoSetCursorPosition, nX, nY);
    }
    void OnRemoteControlKeyboard(std::shared_ptr<IRemoteControlKbdData> sp) override
    {
        Both(&IStudentClassroomEvents::OnRemoteControlKeyboard, sp);
    }
    void OnRemoteControlMouse(std::shared_ptr<IRemoteControlMiceData> sp) override
    {
        Both(&IStudentClassroomEvents::OnRemoteControlMouse, sp);
    }
    void OnRemoteControlStart() override { Both(&IStudentClassroomEvents::OnRemoteControlStart); }
    void OnRemoteControlStop() override { Both(&IStudentClassroomEvents::OnRemoteControlStop); }
    void OnReserved18() override { Both(&IStudentClassroomEvents::OnReserved18); }
    void OnReserved19() override { Both(&IStudentClassroomEvents::OnReserved19); }
    void OnLiveViewStart() override { Both(&IStudentClassroomEvents::OnLiveViewStart); }
    void OnLiveViewStop() override { Both(&IStudentClassroomEvents::OnLiveViewStop); }
    void OnDataReceived(std::shared_ptr<IDataContainer> sp) override
    {
        Both(&IStudentClassroomEvents::OnDataReceived, sp);
    }
    void OnControl(std::uint32_t nCommand) override { Both(&IStudentClassroomEvents::OnControl, nCommand); }

private:
    // Params comes from the slot's signature and Args from the call, so they are deduced apart and
    // may differ in type. The arguments are passed as they are and not moved: after a move the
    // second receiver would find its shared pointers empty.
    template <typename... Params, typename... Args>
    void Both(void (IStudentClassroomEvents::*slot)(Params...), Args... args)
    {
        (m_spLines.get()->*slot)(args...);
        // The lock keeps the bridge's events alive for the length of the call, or gives null when
        // they have already gone.
        if (const std::shared_ptr<IStudentClassroomEvents> spBridge = m_wpBridge.lock()) {
            (spBridge.get()->*slot)(args...);
        }
    }

    const std::shared_ptr<COmbrixHeadlessEvents> m_spLines;
    const std::weak_ptr<IStudentClassroomEvents> m_wpBridge;
};

}  // namespace

CStudentSessionSettings HeadlessSessionSettings(std::shared_ptr<COmbrixSocketFactory> spSocketFactory)
{
    CStudentSessionSettings settings;
    settings.m_spSocketFactory = std::move(spSocketFactory);
    // Logs the first line of the text alone: "a\nb" is logged as "a". Without a line break find
    // returns npos, and substr then keeps the whole text.
    settings.m_analytics.fnStatusLine = [](const std::string& strLine) {
        OMBRIX_LOG(1, "CAppTracker - " << strLine.substr(0, strLine.find('\n')));
    };
    return settings;
}

COmbrixHeadlessStudent::COmbrixHeadlessStudent(std::shared_ptr<COmbrixSocketFactory> spSocketFactory, int nInputFd,
                                               int nSignalFd, int nOutputFd)
    : m_nInputFd(nInputFd),
      m_nSignalFd(nSignalFd),
      m_spSocketFactory(std::move(spSocketFactory)),
      m_output(nOutputFd)
{
}

COmbrixHeadlessStudent::~COmbrixHeadlessStudent()
{
    // The callbacks made in Start capture this object, so the session has to end before the
    // members go. After Run has already stopped it, both pointers are null and this call does
    // nothing.
    Stop();
}

void COmbrixHeadlessStudent::WriteLine(const std::string& strLine)
{
    // Replies use Write and go out at once. Events use WriteEvent, which may hold them back, so
    // the two must not be swapped.
    m_output.Write(strLine);
}

// The detail is left out when empty: a successful join gives
// {"event":"reply","command":"join","ok":true}.
void COmbrixHeadlessStudent::Reply(const std::string& strCommand, bool bOk, const std::string& strDetail)
{
    CJsonLine line("reply");
    line.Text("command", strCommand).Flag("ok", bOk);
    if (!strDetail.empty()) {
        line.Text("detail", strDetail);
    }
    WriteLine(line.Str());
}

bool COmbrixHeadlessStudent::Start()
{
    m_spStudentData = std::make_shared<CStudentSettings>();
    // WriteEvent rather than Write: an event raised on the session's thread during a command waits
    // in the output until the reply is out.
    m_spEvents =
        std::make_shared<COmbrixHeadlessEvents>([this](const std::string& strLine) { m_output.WriteEvent(strLine); });
    // The events object must exist by now, as this callback hands it to the tee. The callback is
    // the one place that sets m_spManager, so testing that pointer after the bridge's Start also
    // shows whether the callback ran.
    m_spBridge = std::make_shared<CStudentClassroomManager>(
        [this](std::shared_ptr<IStudentDataRequest> spData, std::shared_ptr<IStudentClassroomEvents> spBridgeEvents,
               int nRepositoryKind, std::shared_ptr<IOmbrixClassroomManager>& spClassroomManager,
               std::shared_ptr<COmbrixSocketFactory> spSocketFactory) {
            m_spEventTee = std::make_shared<CEventTee>(m_spEvents, spBridgeEvents);
            m_spManager = std::make_shared<CStudentManager>(spData, m_spEventTee, nRepositoryKind, spClassroomManager,
                                                            HeadlessSessionSettings(std::move(spSocketFactory)));
            // Kept for the list, the nickname and the refusal of a join, which each test it for
            // null before use.
            m_spClassroomManager = spClassroomManager;
            return std::static_pointer_cast<IStudentManager>(m_spManager);
        },
        m_spSocketFactory);
    // No window: the bridge's messages have nowhere to go, its events come
    // here as lines.
    const bool bStarted = m_spBridge->Start(0, m_spStudentData) && m_spManager;
    // Written on failure too, with ok false, so the reader learns the outcome either way. Events
    // raised while the bridge starts are not held back, as no command is under way, and may come
    // ahead of this line.
    WriteLine(CJsonLine("started")
                  .Flag("ok", bStarted)
                  .Text("machineName", m_spStudentData->GetMachineName())
                  .Text("userName", m_spStudentData->GetUserName())
                  .Number("discoveryPort", m_spStudentData->GetDiscoveryPort())
                  .Number("connectorPort", m_spStudentData->GetConnectorPort())
                  .Str());
    return bStarted;
}

void COmbrixHeadlessStudent::Stop()
{
    // Without a manager there is no classroom to leave, so just the bridge is stopped. A second
    // call finds both pointers null and returns without writing another "stopped" line.
    if (!m_spManager) {
        if (m_spBridge) {
            m_spBridge->Stop();
            m_spBridge.reset();
        }
        return;
    }
    // Leave first and give the teacher's side the time to close, as the
    // tray application does when it ends.
    m_spEvents->ExpectDisconnected();
    // Also a session still coming up is left, and a leave already under way
    // is waited for: stopping cuts the connection without a word. Out of a
    // classroom there is nothing to leave.
    const int nState = m_spEvents->LastState();
    const bool bInClassroom =
        nState == COmbrixConnectionState::Connected || nState == COmbrixConnectionState::Connecting;
    // The state is read again after the attempt, so a leave that someone else began, seen as
    // Disconnecting, is waited for as well. From Connected a successful LeaveClassroom leads to
    // the wait; from Disconnected neither side is true and Stop goes straight on.
    const bool bLeaving = (bInClassroom && m_spManager->LeaveClassroom()) ||
                          m_spEvents->LastState() == COmbrixConnectionState::Disconnecting;
    // If Disconnected came between the leave and this line, the flag is already up and the wait
    // returns at once. Running out of time is logged and does not hold up the end.
    if (bLeaving && !m_spEvents->WaitForDisconnected(kLeaveWait)) {
        OMBRIX_LOG(2, "COmbrixHeadlessStudent::Stop - the classroom was not left within "
                          << kLeaveWait.count() << " seconds; stopping all the same.");
    }
    // Left already: the bridge stops the session and every feature at once.
    m_spBridge->Stop();
    // Released after the bridge has stopped, so the manager and the tee still exist while the
    // session is being shut down.
    m_spBridge.reset();
    m_spManager.reset();
    m_spEventTee.reset();
    m_spClassroomManager.reset();
    WriteLine(CJsonLine("stopped").Str());
}

void COmbrixHeadlessStudent::List()
{
    std::vector<std::string> vClassrooms;
    OmbrixClassroomList classrooms;
    // With no classroom manager, or when it fails to give the list, the array stays empty and the
    // line is written all the same. Every list command therefore gets its answer.
    if (m_spClassroomManager && m_spClassroomManager->GetClassrooms(eFilterAll, classrooms)) {
        for (const auto& spClassroom : classrooms) {
            vClassrooms.push_back(COmbrixHeadlessEvents::ClassroomJson(spClassroom));
        }
    }
    WriteLine(CJsonLine("classrooms").Raw("classrooms", JsonArray(vClassrooms)).Str());
}

void COmbrixHeadlessStudent::Nickname(const std::string& strName)
{
    const ombrix::wstring strNickname = Utf8ToUtf16(strName);
    // Tested after the conversion, so that a name which converts to nothing is refused as well.
    if (strNickname.empty()) {
        Reply("nick", false, "a nickname is needed: nick NAME");
        return;
    }
    // Stored before any attempt to send, so the name is kept for the next classroom when there is
    // nobody to tell now.
    m_spStudentData->SetNickname(strNickname);
    // The teacher hears of it while the pupil is in a classroom.
    std::shared_ptr<IOmbrixEntityClassroom> spConnected;
    bool bSent = false;
    if (m_spClassroomManager && m_spClassroomManager->GetConnectedClassroom(spConnected) && spConnected) {
        // The length is in bytes and counts no terminator: "Anna" has four UTF-16 units and is
        // sent as 8 bytes.
        bSent = m_spManager->SendData(kNicknameData, strNickname.data(),
                                      static_cast<std::uint32_t>(strNickname.size() * sizeof(char16_t)));
    }
    // The command succeeds even when nothing was sent, because the settings hold the name. The
    // detail tells the two cases apart.
    Reply("nick", true, bSent ? "sent to the teacher" : "kept for the next classroom");
}

std::string COmbrixHeadlessStudent::StateRefusal() const
{
    // Reads the state at the time of the answer, which may have moved on since the command was
    // refused. The default text is what a leave gets when no classroom is joined, being joined or
    // being left.
    switch (m_spEvents->LastState()) {
    case COmbrixConnectionState::Connected:
        return "already in a classroom; leave first";
    case COmbrixConnectionState::Connecting:
        return "a classroom is being joined; leave first";
    case COmbrixConnectionState::Disconnecting:
        return "the classroom is still being left";
    default:
        return "not in a classroom";
    }
}

// Called after JoinClassroom has returned false; it finds words for the refusal and decides
// nothing. The state is looked at first, because being in a classroom explains the refusal
// whatever the id is.
std::string COmbrixHeadlessStudent::JoinRefusal(const std::string& strClassroomId) const
{
    if (m_spEvents->LastState() != COmbrixConnectionState::Disconnected) {
        return StateRefusal();
    }
    std::shared_ptr<IOmbrixEntityClassroom> spClassroom;
    // A lookup that succeeds but gives a null classroom counts as an unknown id. If the classroom
    // does exist, the cause lies in starting the join, and the text points to the log.
    if (!m_spClassroomManager || !m_spClassroomManager->GetClassroom(strClassroomId, spClassroom) || !spClassroom) {
        return "no classroom has this id; list shows the classrooms";
    }
    return "the join could not be started (see the log)";
}

std::string COmbrixHeadlessStudent::CodeRefusal(const std::string& strCode) const
{
    if (m_spEvents->LastState() != COmbrixConnectionState::Disconnected) {
        return StateRefusal();
    }
    std::uint32_t nAddress = 0;
    // An address of 0 names no teacher, so a code that decodes to it is refused like one that does
    // not decode at all.
    if (!ombrix::common::Base36IPDecode(strCode, nAddress) || nAddress == 0) {
        return "not a join code";
    }
    return "the code's teacher is not on the local network, or the request could not be sent (see the log)";
}

bool COmbrixHeadlessStudent::HandleLine(const std::string& strLine)
{
    return HandleCommand(ParseCommand(strLine));
}

// Returns false for a quit alone, which ends the loop in Run; a refused or failed command returns
// true and the session goes on. The first four cases are settled before events are held back,
// since they do not touch the session.
bool COmbrixHeadlessStudent::HandleCommand(const CCommand& command)
{
    using Kind = CCommand::Kind;
    if (command.kind == Kind::eNone) {
        return true;
    }
    if (command.kind == Kind::eQuit) {
        return false;
    }
    if (command.kind == Kind::eUnknown) {
        WriteLine(CJsonLine("error").Text("message", command.strRefusal).Str());
        return true;
    }
    // A known command with a bad argument gets a reply under its own name, while an unknown
    // command gets an "error" line above.
    if (!command.strRefusal.empty()) {
        Reply(command.strName, false, command.strRefusal);
        return true;
    }
    // What the command brings about is told after its reply.
    const COmbrixLineOutput::CCommandUnderWay underWay(m_output);
    // The guard lives until the function returns, so its destructor writes the held events after
    // the reply in each case. A state event raised inside JoinClassroom thus appears after the
    // "join" reply.
    switch (command.kind) {
    case Kind::eList:
        List();
        break;
    case Kind::eJoin: {
        // Run handles lines after Start has returned true, and that requires a manager, so
        // m_spManager is not tested here.
        const bool bOk = m_spManager->JoinClassroom(command.strArgument);
        Reply("join", bOk, bOk ? std::string() : JoinRefusal(command.strArgument));
        break;
    }
    case Kind::eCode: {
        const bool bOk = m_spManager->RequestConnection(command.strArgument);
        Reply("code", bOk, bOk ? std::string() : CodeRefusal(command.strArgument));
        break;
    }
    case Kind::eNick:
        Nickname(command.strArgument);
        break;
    case Kind::eLeave: {
        const bool bOk = m_spManager->LeaveClassroom();
        Reply("leave", bOk, bOk ? std::string() : StateRefusal());
        break;
    }
    default:
        break;
    }
    return true;
}

// Gives 1 when the session could not be started. Each other end, be it a quit, a signal, the end
// of the input or a failed poll, stops the session and gives 0.
int COmbrixHeadlessStudent::Run()
{
    if (!Start()) {
        // A failed start may have left a bridge or a manager behind, which Stop clears away.
        Stop();
        return 1;
    }
    CCommandLineReader reader;
    // False once the program should end; the lines after a quit are not run.
    const auto handle = [this](const std::vector<CCommandLineReader::Line>& lines) {
        for (const auto& line : lines) {
            // The text of an overlong line is not run, not even in part. The error takes its place
            // and the lines after it are still handled.
            if (!line.bKept) {
                WriteLine(CJsonLine("error")
                              .Text("message", "a line longer than " +
                                                   std::to_string(CCommandLineReader::kLongestLine) +
                                                   " bytes was dropped")
                              .Str());
            } else if (!HandleLine(line.strText)) {
                return false;
            }
        }
        return true;
    };
    bool bRunning = true;
    while (bRunning) {
        pollfd fds[2] = {{m_nInputFd, POLLIN, 0}, {m_nSignalFd, POLLIN, 0}};
        // Without a signal descriptor the count is 1 and the second entry is never looked at. The
        // timeout of -1 sleeps until there is something to do.
        const int n = ::poll(fds, m_nSignalFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Looked at before the input, so that waiting commands cannot delay the end. Input not yet
        // read is left unread.
        if (m_nSignalFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            WriteLine(CJsonLine("signal").Str());
            break;
        }
        // Compared with 0 rather than tested for POLLIN: a hang-up or an error must reach the read
        // below, which reports it. Skipping them would make poll return at once again and again.
        if (fds[0].revents == 0) {
            continue;
        }
        char chunk[1024];
        const ssize_t nRead = ::read(m_nInputFd, chunk, sizeof chunk);
        if (nRead < 0 && errno == EINTR) {
            continue;
        }
        if (nRead <= 0) {
            // At the end of the input, or after a read error, the reader hands over what it still
            // holds, so a last command without a line end is run too. The result does not matter,
            // as the loop ends anyway.
            handle(reader.Finish());
            break;
        }
        // A chunk may hold several lines or a piece of one, such as "li" and then "st\n". The
        // reader lives outside the loop so that it can join the pieces.
        bRunning = handle(reader.Feed(chunk, static_cast<std::size_t>(nRead)));
    }
    Stop();
    return 0;
}

}  // namespace ombrix::student_app

#include "COmbrixHeadlessStudent.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "COmbrixHeadlessEvents.h"
#include "CStudentSettings.h"
#include "IOmbrixClassroomManager.h"
#include "IOmbrixEntity.h"
#include "IStudentManager.h"
#include "OmbrixJsonLine.h"
#include "OmbrixLog.h"
#include "OmbrixStringHelpers.h"

namespace ombrix::app {

namespace {

// The nickname's container type.
constexpr std::int32_t kNicknameData = 1;
// Longer input lines are no command of ours; they are dropped whole.
constexpr std::size_t kLongestLine = 4096;

std::string Trim(const std::string& strText)
{
    const std::size_t first = strText.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = strText.find_last_not_of(" \t\r");
    return strText.substr(first, last - first + 1);
}

}  // namespace

COmbrixHeadlessStudent::COmbrixHeadlessStudent(int nInputFd, int nSignalFd, int nOutputFd)
    : m_nInputFd(nInputFd), m_nSignalFd(nSignalFd), m_nOutputFd(nOutputFd)
{
}

COmbrixHeadlessStudent::~COmbrixHeadlessStudent()
{
    Stop();
}

void COmbrixHeadlessStudent::WriteLine(const std::string& strLine)
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    const std::string strOut = strLine + "\n";
    std::size_t nDone = 0;
    while (nDone < strOut.size()) {
        const ssize_t n = ::write(m_nOutputFd, strOut.data() + nDone, strOut.size() - nDone);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nobody reads any more
        }
        nDone += static_cast<std::size_t>(n);
    }
}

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
    m_spEvents = std::make_shared<COmbrixHeadlessEvents>([this](const std::string& strLine) { WriteLine(strLine); });
    m_spManager = CreateStudentManager(m_spStudentData, m_spEvents, eRepositoryTransient, m_spClassroomManager);
    const bool bStarted = m_spManager && m_spManager->Start();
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
    if (!m_spManager) {
        return;
    }
    // Leave first and give the teacher's side the time to close, as the
    // tray application does when it ends.
    m_spEvents->ExpectDisconnected();
    if (m_spManager->LeaveClassroom() && !m_spEvents->WaitForDisconnected(kLeaveWait)) {
        OMBRIX_LOG(2, "COmbrixHeadlessStudent::Stop - the classroom was not left within "
                          << kLeaveWait.count() << " seconds; stopping all the same.");
    }
    m_spManager->Stop();
    m_spManager.reset();
    m_spClassroomManager.reset();
    WriteLine(CJsonLine("stopped").Str());
}

void COmbrixHeadlessStudent::List()
{
    std::vector<std::string> vClassrooms;
    OmbrixClassroomList classrooms;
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
    if (strNickname.empty()) {
        Reply("nick", false, "a nickname is needed");
        return;
    }
    m_spStudentData->SetNickname(strNickname);
    // The teacher hears of it while the pupil is in a classroom.
    std::shared_ptr<IOmbrixEntityClassroom> spConnected;
    bool bSent = false;
    if (m_spClassroomManager && m_spClassroomManager->GetConnectedClassroom(spConnected) && spConnected) {
        bSent = m_spManager->SendData(kNicknameData, strNickname.data(),
                                      static_cast<std::uint32_t>(strNickname.size() * sizeof(char16_t)));
    }
    Reply("nick", true, bSent ? "sent to the teacher" : "kept for the next classroom");
}

bool COmbrixHeadlessStudent::HandleLine(const std::string& strLine)
{
    const std::string strTrimmed = Trim(strLine);
    if (strTrimmed.empty()) {
        return true;
    }
    const std::size_t nSpace = strTrimmed.find_first_of(" \t");
    const std::string strCommand = strTrimmed.substr(0, nSpace);
    const std::string strArgument = nSpace == std::string::npos ? std::string() : Trim(strTrimmed.substr(nSpace));
    if (strCommand == "quit") {
        return false;
    }
    if (strCommand == "list") {
        List();
    } else if (strCommand == "join" && !strArgument.empty()) {
        Reply("join", m_spManager->JoinClassroom(strArgument));
    } else if (strCommand == "code" && !strArgument.empty()) {
        Reply("code", m_spManager->RequestConnection(strArgument));
    } else if (strCommand == "nick") {
        Nickname(strArgument);
    } else if (strCommand == "leave") {
        Reply("leave", m_spManager->LeaveClassroom());
    } else {
        WriteLine(CJsonLine("error")
                      .Text("message", std::string("unknown command; use list, join ID, code CODE, nick NAME, leave "
                                                   "or quit"))
                      .Str());
    }
    return true;
}

int COmbrixHeadlessStudent::Run()
{
    if (!Start()) {
        Stop();
        return 1;
    }
    std::string strPending;
    bool bRunning = true;
    while (bRunning) {
        pollfd fds[2] = {{m_nInputFd, POLLIN, 0}, {m_nSignalFd, POLLIN, 0}};
        const int n = ::poll(fds, m_nSignalFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (m_nSignalFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            WriteLine(CJsonLine("signal").Str());
            break;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        char chunk[1024];
        const ssize_t nRead = ::read(m_nInputFd, chunk, sizeof chunk);
        if (nRead < 0 && errno == EINTR) {
            continue;
        }
        if (nRead <= 0) {
            // The end of the input; a last line without its line end counts.
            if (!strPending.empty()) {
                HandleLine(strPending);
            }
            break;
        }
        strPending.append(chunk, static_cast<std::size_t>(nRead));
        std::size_t nEnd;
        while (bRunning && (nEnd = strPending.find('\n')) != std::string::npos) {
            bRunning = HandleLine(strPending.substr(0, nEnd));
            strPending.erase(0, nEnd + 1);
        }
        if (strPending.size() > kLongestLine) {
            strPending.clear();
        }
    }
    Stop();
    return 0;
}

}  // namespace ombrix::app

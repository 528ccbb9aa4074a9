#pragma once
// The pupil program without a window: it runs the whole session layer through
// the bridge the tray application uses, with the data provider of this
// machine, shows the session's events as JSON lines on its output and takes
// commands line by line on its input:
//
//   list          the classrooms seen so far
//   join ID       join a listed classroom
//   code CODE     ask the teacher behind a join code to invite this machine
//   nick NAME     a new nickname, sent to the teacher while in a classroom
//   leave         leave the classroom
//   quit          leave, wait for the teacher to let go, and end
//
// The end of the input and SIGTERM (or SIGINT) end it as quit does. A refused
// command's reply says why in "detail"; a line longer than the longest
// command is dropped whole with an error event.
#include <chrono>
#include <memory>
#include <string>

#include "session/control/StudentSessionSettings.h"
#include "student_app/COmbrixLineOutput.h"

namespace ombrix::sockets { class COmbrixSocketFactory; }
namespace ombrix::bridge { class CStudentClassroomManager; }
namespace ombrix::repository { class IOmbrixClassroomManager; }
namespace ombrix::contracts { class IStudentClassroomEvents; }
namespace ombrix::contracts { class IStudentDataRequest; }
namespace ombrix::contracts { class IStudentManager; }

namespace ombrix::student_app {

class COmbrixHeadlessEvents;
struct CCommand;

// The session layer as this program runs it: its standard output carries the
// JSON lines alone, so the analytics' status line goes to the log; its
// sockets come from the program's factory.
ombrix::control::CStudentSessionSettings HeadlessSessionSettings(std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> spSocketFactory);

class COmbrixHeadlessStudent {
public:
    // How long a leave at the end waits for the Disconnected state.
    static constexpr std::chrono::seconds kLeaveWait{5};

    // inputFd: the commands; signalFd: a signal descriptor that ends the
    // program when readable, or -1; outputFd: the events. The session's
    // sockets come from the program's factory.
    COmbrixHeadlessStudent(std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> spSocketFactory, int nInputFd, int nSignalFd,
                           int nOutputFd);
    ~COmbrixHeadlessStudent();
    COmbrixHeadlessStudent(const COmbrixHeadlessStudent&) = delete;
    COmbrixHeadlessStudent& operator=(const COmbrixHeadlessStudent&) = delete;

    // Runs until quit, the end of the input or a signal; the exit status.
    int Run();

private:
    bool Start();
    void Stop();
    // False when the program should end.
    bool HandleLine(const std::string& strLine);
    bool HandleCommand(const CCommand& command);
    void Reply(const std::string& strCommand, bool bOk, const std::string& strDetail = std::string());
    void List();
    void Nickname(const std::string& strName);
    void WriteLine(const std::string& strLine);
    // Why the session refused a request, as far as this side can tell.
    std::string StateRefusal() const;
    std::string JoinRefusal(const std::string& strClassroomId) const;
    std::string CodeRefusal(const std::string& strCode) const;

    const int m_nInputFd;
    const int m_nSignalFd;
    const std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> m_spSocketFactory;
    COmbrixLineOutput m_output;
    std::shared_ptr<ombrix::contracts::IStudentDataRequest> m_spStudentData;
    std::shared_ptr<COmbrixHeadlessEvents> m_spEvents;
    // Starts and stops the session, and takes its events as the tray
    // application's does (the broker requests of the features among them);
    // the manager it made answers the commands that need a verdict.
    std::shared_ptr<ombrix::bridge::CStudentClassroomManager> m_spBridge;
    // What the session tells its events to (it holds them weakly): the lines,
    // then the bridge.
    std::shared_ptr<ombrix::contracts::IStudentClassroomEvents> m_spEventTee;
    std::shared_ptr<ombrix::repository::IOmbrixClassroomManager> m_spClassroomManager;
    std::shared_ptr<ombrix::contracts::IStudentManager> m_spManager;
};

}  // namespace ombrix::student_app

// The pupil program. On a display it is the tray application: one instance
// per user, a hidden main window and the tray icon. With --headless, or
// where no display opens, it runs the session layer without a window: events
// as JSON lines on standard output, commands on standard input.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "settings/CStudentRegSettings.h"
#include "student_app/COmbrixHeadlessStudent.h"
#include "session/sockets/COmbrixAsioLayer.h"
#include "student_app/COmbrixStudentApp.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "platform/logging/IOmbrixLogger.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/system/OmbrixModuleInfo.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/window/OmbrixWindow.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "platform/screen/OmbrixScreen.h"
#include "platform/system/OmbrixMonitorList.h"

using ombrix::platform::logging::GetOmbrixLogger;
using ombrix::platform::logging::kOmbrixLogFileSize;
using ombrix::platform::logging::kOmbrixLogMinFreeSpace;
using ombrix::platform::logging::kOmbrixLogTotalSize;
using ombrix::settings::CStudentRegSettings;
using ombrix::sockets::COmbrixAsioLayer;
using ombrix::sockets::COmbrixSocketFactory;
using ombrix::student_app::COmbrixHeadlessStudent;
using ombrix::student_app::COmbrixStudentApp;

OMBRIX_DECLARE_EMBEDDED_BUNDLE(OmbrixStudent);

namespace {

const char kUsage[] =
    "usage: OmbrixStudent [--headless]\n"
    "       OmbrixStudent --help | --version\n"
    "\n"
    "Runs the pupil's classroom session. On a display it is the tray application\n"
    "(one per user: a second start shows the first one's window). With --headless,\n"
    "or where no display opens, events are written to standard output,\n"
    "one JSON object a line; commands are read from standard input, one a line:\n"
    "  list          the classrooms seen so far\n"
    "  join ID       join a listed classroom\n"
    "  code CODE     ask the teacher behind a join code to invite this machine\n"
    "  nick NAME     set the nickname (sent to the teacher while in a classroom)\n"
    "  leave         leave the classroom\n"
    "  quit          leave and end (so do the end of the input and SIGTERM)\n"
    "A refused command's reply says why in \"detail\"; a line longer than 4096\n"
    "bytes is dropped whole with an error event.\n"
    "\n"
    "Settings come from the settings store (see ombrix-reg). Without a window\n"
    "logs go to $OMBRIX_LOG_DIR, else $XDG_STATE_HOME/ombrix/OmbrixStudent, else\n"
    "~/.local/state/ombrix/OmbrixStudent; the tray application's go to\n"
    "$XDG_DATA_HOME (else ~/.local/share)/Zuvid/OmbrixStudent/Log.\n";

std::string LogFolder()
{
    if (const char* pszDir = std::getenv("OMBRIX_LOG_DIR"); pszDir != nullptr && *pszDir != '\0') {
        return pszDir;
    }
    if (const char* pszState = std::getenv("XDG_STATE_HOME"); pszState != nullptr && *pszState == '/') {
        return std::string(pszState) + "/ombrix/OmbrixStudent";
    }
    const char* pszHome = std::getenv("HOME");
    return std::string(pszHome != nullptr && *pszHome != '\0' ? pszHome : "/tmp") +
           "/.local/state/ombrix/OmbrixStudent";
}

// The tray application on the display the presentation opened; its exit status.
int RunTrayApplication(int nSignalFd)
{
    if (nSignalFd >= 0) {
        // A signal ends it as closing the main window does: the classroom is
        // left before the program ends. The loop also looks before each wait:
        // the descriptor never blocks.
        ombrix::AddLoopDescriptor(nSignalFd, [nSignalFd] {
            signalfd_siginfo info;
            if (::read(nSignalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                OMBRIX_LOG(1, "OmbrixStudent - signal " << info.ssi_signo << ": ending.");
                ombrix::PostQuitMessage(0);
            }
        });
    }
    int nStatus = 0;
    {
        COmbrixStudentApp app;
        app.InitInstance();
        nStatus = app.ExitInstance();
    }
    if (nSignalFd >= 0) {
        ombrix::RemoveLoopDescriptor(nSignalFd);
    }
    return nStatus;
}

// The monitors the settings name (the screen resolution the analytics
// report), as the screen layer sees them: none without a display.
void ReportMonitors()
{
    std::vector<ombrix::platform::screen::OmbrixScreenRect> sources;
    if (ombrix::platform::screen::GetScreen()->ReadSources(sources) != ombrix::platform::screen::kScreenOk) {
        return;
    }
    std::vector<ombrix::platform::system::OmbrixRect> monitors;
    for (const auto& source : sources) {
        monitors.push_back({source.x, source.y, source.x + static_cast<int>(source.width),
                            source.y + static_cast<int>(source.height)});
    }
    ombrix::platform::system::SetMonitors(monitors);
}

}  // namespace

int main(int argc, char** argv)
{
    bool bHeadless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << kUsage;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "OmbrixStudent " << ombrix::platform::system::ProductVersion() << "\n";
            return 0;
        }
        if (std::strcmp(argv[i], "--headless") != 0) {
            std::cerr << kUsage;
            return 2;
        }
        bHeadless = true;
    }

    // Signals are read as data, before any thread starts, so that every
    // thread inherits the mask and none is interrupted by them. Reads of the
    // descriptor never wait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int nSignalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    // A reader that went away must not end the program mid-write.
    ::signal(SIGPIPE, SIG_IGN);

    ombrix::platform::resources::CResourceChain::Process().SetApplication(
        ombrix::platform::resources::CResourceBundle::LoadEmbedded(OmbrixEmbeddedBundle_OmbrixStudent()));

    if (!bHeadless) {
        const char* pszDisplay = std::getenv("DISPLAY");
        std::unique_ptr<ombrix::platform::window::IPresentationBackend> spDisplay =
            pszDisplay != nullptr && *pszDisplay != '\0' ? ombrix::platform::window::CreateX11Presentation("")
                                                         : nullptr;
        if (spDisplay && ombrix::platform::window::ReplacePresentation(std::move(spDisplay)) != nullptr) {
            ReportMonitors();
            // The bridge makes the session's I/O layer and ends it with itself.
            const int nStatus = RunTrayApplication(nSignalFd);
            if (nSignalFd >= 0) {
                ::close(nSignalFd);
            }
            return nStatus;
        }
        // No display: the program runs without a window, as with --headless.
    }

    GetOmbrixLogger()->Init(CStudentRegSettings(true).GetLoggingLevel(), LogFolder(), kOmbrixLogFileSize,
                            kOmbrixLogTotalSize, kOmbrixLogMinFreeSpace);
    OMBRIX_LOG(4, "OmbrixStudent - starting without a window.");
    ReportMonitors();

    int nStatus = 0;
    {
        // The program's one I/O layer, handed down to every socket of the
        // session; it ends after the session, before the logger.
        const auto spSocketFactory = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
        {
            COmbrixHeadlessStudent student(spSocketFactory, STDIN_FILENO, nSignalFd, STDOUT_FILENO);
            nStatus = student.Run();
        }
        spSocketFactory->StopNetworkLayer();
    }
    OMBRIX_LOG(4, "OmbrixStudent - ended.");
    GetOmbrixLogger()->Shutdown();
    if (nSignalFd >= 0) {
        ::close(nSignalFd);
    }
    return nStatus;
}

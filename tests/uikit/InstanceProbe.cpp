// A later start of a program: asks for the instance named on its command
// line and prints what it found: "prev=<0|1> line=<0|1>", line telling
// whether it logged that the first instance had no such window.
#include <cstdio>

#include "platform/logging/OmbrixLogCapture.h"
#include "uikit/OmbrixWinApp.h"

using ombrix::uikit::COmbrixWinApp;

namespace {

class CProbeApp : public COmbrixWinApp {
public:
    bool CreateSettings() override { return true; }
    ombrix::wstring GetApplicationId() override { return u"{probe}"; }
    std::uint32_t GetAppResourceId() override { return 0; }
    bool Find(const std::string& name, const std::string& windowClass) { return FindPrevInstance(name, windowClass); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME WINDOW-CLASS\n", argv[0]);
        return 2;
    }
    ombrix::platform::logging::CLogCapture log;
    CProbeApp app;
    const bool prev = app.Find(argv[1], argv[2]);
    const bool line = log.Has(
        "COmbrixWinApp::FindPrevInstance - another instance of the apllication started but couldn't find the window", 3);
    std::printf("prev=%d line=%d\n", prev ? 1 : 0, line ? 1 : 0);
    return 0;
}

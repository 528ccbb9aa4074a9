#pragma once
// The pupil program's standard output without a window: whole lines, from
// any thread, never interleaved. While a command is handled the events' lines
// wait, so that its reply comes before whatever the command brought about: a
// reader that sends "leave" and reads up to the reply still finds the
// Disconnected state after it.
#include <mutex>
#include <string>
#include <vector>

namespace ombrix::student_app {

class COmbrixLineOutput {
public:
    explicit COmbrixLineOutput(int nFd) : m_nFd(nFd) {}
    COmbrixLineOutput(const COmbrixLineOutput&) = delete;
    COmbrixLineOutput& operator=(const COmbrixLineOutput&) = delete;

    // A line of the program's own (a reply, a list), without its line end.
    void Write(const std::string& strLine);
    // A line of an event: written now, or once the command under way is done.
    void WriteEvent(const std::string& strLine);

    // For the life of the object a command is under way; its end writes the
    // events' lines that waited for it, in their order.
    class CCommandUnderWay {
    public:
        explicit CCommandUnderWay(COmbrixLineOutput& output);
        ~CCommandUnderWay();
        CCommandUnderWay(const CCommandUnderWay&) = delete;
        CCommandUnderWay& operator=(const CCommandUnderWay&) = delete;

    private:
        COmbrixLineOutput& m_output;
    };

private:
    void WriteLocked(const std::string& strLine);

    const int m_nFd;
    std::mutex m_mutex;
    bool m_bCommand = false;
    std::vector<std::string> m_held;
};

}  // namespace ombrix::student_app

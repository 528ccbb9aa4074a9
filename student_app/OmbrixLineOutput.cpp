#include "student_app/COmbrixLineOutput.h"

#include "platform/base/OmbrixWriteAll.h"

using ombrix::platform::base::WriteAll;

namespace ombrix::student_app {

void COmbrixLineOutput::Write(const std::string& strLine)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteLocked(strLine);
}

void COmbrixLineOutput::WriteEvent(const std::string& strLine)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept rather than waited for: the session's thread never blocks on a
    // command, whatever the command waits for.
    if (m_bCommand) {
        m_held.push_back(strLine);
        return;
    }
    WriteLocked(strLine);
}

void COmbrixLineOutput::WriteLocked(const std::string& strLine)
{
    // A reader that has gone is no fault of the program's: the line is dropped.
    WriteAll(m_nFd, strLine + "\n");
}

COmbrixLineOutput::CCommandUnderWay::CCommandUnderWay(COmbrixLineOutput& output) : m_output(output)
{
    std::lock_guard<std::mutex> lock(m_output.m_mutex);
    m_output.m_bCommand = true;
}

COmbrixLineOutput::CCommandUnderWay::~CCommandUnderWay()
{
    std::lock_guard<std::mutex> lock(m_output.m_mutex);
    m_output.m_bCommand = false;
    for (const std::string& strLine : m_output.m_held) {
        m_output.WriteLocked(strLine);
    }
    m_output.m_held.clear();
}

}  // namespace ombrix::student_app

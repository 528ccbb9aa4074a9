#pragma once
// What the pupil program without a window reads: its input cut into lines,
// however the reads fall, and each line taken apart into a command. Nothing
// here touches the session; the input is anybody's, so every byte sequence
// gives a line or a dropped line, and every line a command or a refusal.
#include <cstddef>
#include <string>
#include <vector>

namespace ombrix::student_app {

class CCommandLineReader {
public:
    // Longer lines are no command of ours: they are dropped whole, up to and
    // including their line end, so that no tail of one runs as a command.
    static constexpr std::size_t kLongestLine = 4096;

    struct Line {
        // False for a line dropped for its length; strText is then empty.
        bool bKept = true;
        // Without its line end.
        std::string strText;
    };

    // The lines that these bytes finish; a dropped line is reported once, as
    // soon as it is known to be too long.
    std::vector<Line> Feed(const char* pData, std::size_t nSize);
    // The end of the input: a last line without its line end counts.
    std::vector<Line> Finish();

private:
    std::string m_strPending;
    // Inside a line that is being dropped, until its line end.
    bool m_bDropping = false;
};

struct CCommand {
    enum class Kind { eNone, eList, eJoin, eCode, eNick, eLeave, eQuit, eUnknown };

    Kind kind = Kind::eNone;
    // As typed, for the reply.
    std::string strName;
    // Without the blanks around it.
    std::string strArgument;
    // Why the command is refused before it reaches the session; empty when
    // it may go on.
    std::string strRefusal;
};

// One line, without its line end; blank lines are eNone.
CCommand ParseCommand(const std::string& strLine);

}  // namespace ombrix::student_app

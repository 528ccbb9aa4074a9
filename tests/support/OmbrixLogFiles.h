#pragma once
// What a program wrote to its log files, read back by a test.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ombrix::test {

// The lines at the warning and error levels (2 and 3) of every log file
// (*.log) under `folder`, but those whose text begins with one of `allowed`:
// none on a normal day.
inline std::vector<std::string> WarningsAndErrors(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& allowed = {})
{
    std::vector<std::string> lines;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".log") {
            continue;
        }
        std::ifstream log(it->path());
        for (std::string line; std::getline(log, line);) {
            // "<time> [<thread>] <level> <text>"
            const std::size_t level = line.find("] <");
            if (level == std::string::npos ||
                (line.compare(level, 5, "] <2>") != 0 && line.compare(level, 5, "] <3>") != 0)) {
                continue;
            }
            const std::string text = line.substr(level + 6);
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const std::string& start) { return text.rfind(start, 0) == 0; })) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

}  // namespace ombrix::test

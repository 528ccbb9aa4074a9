#pragma once
// Another program run as a test's peer: its standard input and output are
// pipes to the test, which reads its output line by line with a deadline and
// ends it by closing its input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OmbrixTestLatch.h"

extern char** environ;

namespace ombrix::test {

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess()
    {
        CloseInput();
        if (m_pid > 0 && Wait() == kNotEnded) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    static constexpr int kNotEnded = -1;

    // Starts argv[0]; `environment` entries ("NAME=value") are added to this
    // process's environment, in place of any of the same name. With
    // mergeErrors its standard error joins its output; otherwise it goes where
    // the test's goes.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
               bool mergeErrors = false)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (mergeErrors) {
            posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<std::string> envStrings = environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& added : environment) {
                replaced = replaced || added.compare(0, name.size(), name) == 0;
            }
            if (!replaced) {
                envStrings.push_back(entry);
            }
        }
        std::vector<char*> env;
        for (auto& e : envStrings) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        const int rc = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = out[0];
        if (rc != 0) {
            m_pid = 0;
            return false;
        }
        return true;
    }

    // The next line of its output, without the newline; false at its end or
    // when the deadline passed first.
    bool ReadLine(std::string& line, std::chrono::milliseconds deadline = kTestDeadline)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (true) {
            const auto newline = m_buffered.find('\n');
            if (newline != std::string::npos) {
                line = m_buffered.substr(0, newline);
                m_buffered.erase(0, newline + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char chunk[512];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n <= 0) {
                return false;
            }
            m_buffered.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Reads lines until one starts with `prefix`; false when none came in time.
    bool ReadUntil(const std::string& prefix, std::string& line, std::chrono::milliseconds deadline = kTestDeadline)
    {
        while (ReadLine(line, deadline)) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }

    // Writes to its standard input; false once it no longer reads.
    bool WriteInput(const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size() && m_input >= 0) {
            const ssize_t n = ::write(m_input, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return done == text.size();
    }

    void CloseInput()
    {
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
    }

    // Its exit status once it ended (128 + the signal when one ended it), or
    // kNotEnded when the deadline passed first.
    int Wait(std::chrono::milliseconds deadline = kTestDeadline)
    {
        if (m_pid <= 0) {
            return m_status;
        }
        int status = 0;
        const bool ended = WaitUntil(
            [&] {
                if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return false;
            },
            deadline);
        if (!ended) {
            return kNotEnded;
        }
        m_pid = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    int m_input = -1;
    int m_output = -1;
    int m_status = kNotEnded;
    std::string m_buffered;
};

// Runs a program to its end: its exit status, with its output and errors in
// `output`.
inline int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
                      const std::vector<std::string>& environment = {})
{
    CChildProcess child;
    if (!child.Start(argv, environment, true)) {
        return CChildProcess::kNotEnded;
    }
    child.CloseInput();
    std::string line;
    while (child.ReadLine(line)) {
        if (output != nullptr) {
            *output += line + "\n";
        }
    }
    return child.Wait();
}

}  // namespace ombrix::test

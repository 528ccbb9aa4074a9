#pragma once
// The pipes of a test live in a fresh folder that other users may enter, and
// the test process trusts its own user as the server's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/localpipe/OmbrixLocalPipe.h"
#include "tests/support/OmbrixTempDir.h"

namespace ombrix::test {

class PipeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        ombrix::platform::localpipe::SetPipeRuntimeDirectory(Folder());
        ombrix::platform::localpipe::SetPipeServerUser(::geteuid());
    }
    void TearDown() override
    {
        ombrix::platform::localpipe::SetPipeRuntimeDirectory("");
        ombrix::platform::localpipe::SetPipeServerUser(std::nullopt);
    }

    std::string Folder() const { return m_dir.Path().string(); }
    std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }

    CTempDir m_dir;
};

}  // namespace ombrix::test

#pragma once
// A fresh folder under the system's temporary directory, removed with its
// contents when the fixture ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ombrix::test {

class CTempDir {
public:
    CTempDir() : CTempDir(std::filesystem::temp_directory_path()) {}
    // Under `base` instead, such as MemoryTempBase().
    explicit CTempDir(const std::filesystem::path& base)
    {
        std::string tmpl = (base / "ombrix-test-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) {
            m_path = tmpl;
        }
    }
    ~CTempDir()
    {
        std::error_code ec;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ec);
        }
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A memory-backed folder (tmpfs) where there is one, else the usual
// temporary folder: for tests that sync many small files and are about
// something else than the disk.
inline std::filesystem::path MemoryTempBase()
{
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) {
        return shm;
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace ombrix::test

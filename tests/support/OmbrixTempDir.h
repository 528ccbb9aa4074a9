#pragma once
// A fresh folder under the system's temporary directory, removed with its
// contents when the fixture ends.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ombrix::test {

class CTempDir {
public:
    CTempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ombrix-test-XXXXXX").string();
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

}  // namespace ombrix::test

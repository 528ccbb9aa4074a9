#include "session/repository/OmbrixRepositoryFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "session/messages/OmbrixDocumentText.h"
#include "platform/files/OmbrixFileWriter.h"
#include "platform/logging/OmbrixLog.h"

using ombrix::platform::files::WriteFileReplacing;

namespace ombrix::repository {

using ombrix::messages::ReadDocumentFile;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxStorableIdLength = 64;

bool IsIdCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string ExtensionOf(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

bool IsStorableId(const std::string& id)
{
    return !id.empty() && id.size() <= kMaxStorableIdLength && std::all_of(id.begin(), id.end(), IsIdCharacter);
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool CreateFolder(const std::string& path)
{
    if (path.empty()) {
        throw std::invalid_argument("no folder to create");
    }
    return fs::create_directories(path);
}

bool RemoveFileIfExists(const std::string& path)
{
    fs::remove(path);
    return true;
}

bool RemoveBackupFile(const std::string& path)
{
    return RemoveFileIfExists(path + ".bak");
}

bool BackupFile(const std::string& path)
{
    try {
        if (!FileExists(path)) {
            return true;
        }
        struct stat info {};
        const unsigned mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0644;
        return WriteFileReplacing(path + ".bak", ReadDocumentFile(path), mode);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool ListFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& files)
{
    files.clear();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return false;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && ExtensionOf(name) == extension && name.rfind("._", 0) != 0) {
            files.push_back((fs::path(folder) / name).string());
        }
    }
    std::sort(files.begin(), files.end());
    return true;
}

}  // namespace ombrix::repository

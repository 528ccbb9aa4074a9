#include "platform/files/OmbrixFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/OmbrixRandom.h"

namespace ombrix::platform::files {

namespace {

// Keeps errno from the first failure while the clean-up calls run.
class CErrnoKeeper {
public:
    CErrnoKeeper() : m_saved(errno) {}
    ~CErrnoKeeper() { errno = m_saved; }

private:
    int m_saved;
};

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// ".<name>.XXXXXX" with six random letters or digits.
std::string TemporaryName(const std::string& name)
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    // Without random bytes the exclusive create still keeps names apart; a
    // clash only costs another try.
    ombrix::platform::system::FillRandom(random, sizeof random);
    std::string text = "." + name + ".";
    for (unsigned char r : random) {
        text += kAlphabet[r % (sizeof kAlphabet - 1)];
    }
    return text;
}

int CreateTemporary(int folder, const std::string& name, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(name);
        const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool WriteFileReplacingAt(int folder, const std::string& name, const void* data, std::size_t size, unsigned mode)
{
    if (folder < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || (data == nullptr && size > 0)) {
        errno = EINVAL;
        return false;
    }
    std::string temporary;
    const int fd = CreateTemporary(folder, name, temporary);
    if (fd < 0) {
        return false;
    }
    const bool written = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
                         WriteAll(fd, static_cast<const unsigned char*>(data), size) && ::fsync(fd) == 0;
    if (!written) {
        CErrnoKeeper keep;
        ::close(fd);
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    if (::close(fd) != 0 || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        CErrnoKeeper keep;
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    // The rename is durable only once the folder's entry is on disk; a folder
    // that cannot be synced (some file systems refuse) does not undo a write
    // that has already replaced the file.
    ::fsync(folder);
    return true;
}

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size, unsigned mode)
{
    if (path.empty() || path.back() == '/') {
        errno = EINVAL;
        return false;
    }
    const auto slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    const bool written = WriteFileReplacingAt(folder, name, data, size, mode);
    CErrnoKeeper keep;
    ::close(folder);
    return written;
}

}  // namespace ombrix::platform::files

#include "platform/system/OmbrixDiskInventory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace ombrix::platform::system {

const char* const kMediaFixedDisk = "Fixed hard disk media";
const char* const kMediaExternalDisk = "External hard disk media";
const char* const kMediaRemovable = "Removable Media";

namespace {

// sysfs attributes are a page at most; udev records are small text files.
constexpr std::size_t kMaxAttributeBytes = 4096;
constexpr std::size_t kMaxUdevRecordBytes = 64 * 1024;
// SCSI peripheral type of CD and DVD drives; the disk-drive list leaves them out.
constexpr int kScsiTypeRom = 5;

enum class ReadResult { eRead, eMissing, eFailed };

ReadResult ReadFile(const std::string& path, std::size_t limit, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::eMissing : ReadResult::eFailed;
    }
    std::string data;
    char chunk[1024];
    ReadResult result = ReadResult::eRead;
    while (data.size() < limit) {
        ssize_t n = ::read(fd, chunk, std::min(sizeof(chunk), limit - data.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = ReadResult::eFailed;
            break;
        }
        if (n == 0) {
            break;
        }
        data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (result == ReadResult::eRead) {
        out.swap(data);
    }
    return result;
}

// Text attributes end with a newline, and some devices pad with NULs.
std::string FirstLine(const std::string& text)
{
    std::size_t end = text.find_first_of("\n\0", 0, 2);
    return end == std::string::npos ? text : text.substr(0, end);
}

// Unit serial number VPD page: 4-byte header (page code 0x80, length in bytes
// 2-3), then the serial as ASCII; the length is checked against what was read.
bool SerialFromVpdPage(const std::string& page, std::string& serial)
{
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) {
        return false;
    }
    std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(page[2])) << 8) |
                         static_cast<unsigned char>(page[3]);
    length = std::min(length, page.size() - 4);
    serial = page.substr(4, length);
    std::size_t nul = serial.find('\0');
    if (nul != std::string::npos) {
        serial.resize(nul);
    }
    return true;
}

std::map<std::string, std::string> ParseUdevRecord(const std::string& record)
{
    std::map<std::string, std::string> properties;
    std::size_t pos = 0;
    while (pos < record.size()) {
        std::size_t end = record.find('\n', pos);
        if (end == std::string::npos) {
            end = record.size();
        }
        if (end - pos > 2 && record.compare(pos, 2, "E:") == 0) {
            std::size_t eq = record.find('=', pos + 2);
            if (eq != std::string::npos && eq < end) {
                properties[record.substr(pos + 2, eq - pos - 2)] = record.substr(eq + 1, end - eq - 1);
            }
        }
        pos = end + 1;
    }
    return properties;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class CSysfsDiskInventory : public IOmbrixDiskInventory {
public:
    CSysfsDiskInventory(std::string sysRoot, std::string udevDataDir)
        : m_strBlockDir(std::move(sysRoot) + "/block"), m_strUdevDataDir(std::move(udevDataDir))
    {
    }

    int Connect() override
    {
        DIR* dir = ::opendir(m_strBlockDir.c_str());
        if (dir == nullptr) {
            return errno;
        }
        ::closedir(dir);
        return 0;
    }

    int ListDisks(std::vector<OmbrixDiskInfo>& disks) override
    {
        disks.clear();
        std::vector<std::string> names;
        DIR* dir = ::opendir(m_strBlockDir.c_str());
        if (dir == nullptr) {
            return errno;
        }
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());

        for (const std::string& name : names) {
            OmbrixDiskInfo disk;
            if (Describe(name, disk)) {
                disks.push_back(std::move(disk));
            }
        }
        return 0;
    }

private:
    bool Describe(const std::string& name, OmbrixDiskInfo& disk) const
    {
        const std::string base = m_strBlockDir + "/" + name;
        // Loop, RAM, zram, mapper and md devices have no hardware behind them.
        if (!Exists(base + "/device")) {
            return false;
        }
        std::string text;
        if (ReadFile(base + "/device/type", kMaxAttributeBytes, text) == ReadResult::eRead &&
            std::atoi(FirstLine(text).c_str()) == kScsiTypeRom) {
            return false;
        }
        std::map<std::string, std::string> udev = UdevProperties(base);

        disk.m_strName = name;
        if (ReadFile(base + "/removable", kMaxAttributeBytes, text) == ReadResult::eRead && FirstLine(text) == "1") {
            disk.m_strMediaType = kMediaRemovable;
        } else if (IsOnUsb(base, udev)) {
            disk.m_strMediaType = kMediaExternalDisk;
        } else {
            disk.m_strMediaType = kMediaFixedDisk;
        }
        ReadSerial(base, udev, disk);
        return true;
    }

    std::map<std::string, std::string> UdevProperties(const std::string& base) const
    {
        std::string dev;
        if (ReadFile(base + "/dev", kMaxAttributeBytes, dev) != ReadResult::eRead) {
            return {};
        }
        dev = FirstLine(dev);
        if (dev.empty() || dev.find('/') != std::string::npos) {
            return {};
        }
        std::string record;
        if (ReadFile(m_strUdevDataDir + "/b" + dev, kMaxUdevRecordBytes, record) != ReadResult::eRead) {
            return {};
        }
        return ParseUdevRecord(record);
    }

    static bool IsOnUsb(const std::string& base, const std::map<std::string, std::string>& udev)
    {
        auto bus = udev.find("ID_BUS");
        if (bus != udev.end() && bus->second == "usb") {
            return true;
        }
        char resolved[PATH_MAX];
        if (::realpath((base + "/device").c_str(), resolved) == nullptr) {
            return false;
        }
        return std::string(resolved).find("/usb") != std::string::npos;
    }

    // Sources in order of how directly they come from the device: the
    // controller's serial attribute (NVMe), the block device's (virtio), the
    // SCSI unit serial page (SATA and SCSI), then what udev recorded.
    static void ReadSerial(const std::string& base, const std::map<std::string, std::string>& udev,
                           OmbrixDiskInfo& disk)
    {
        bool bRefused = false;
        std::string text;
        for (const char* attribute : {"/device/serial", "/serial"}) {
            ReadResult r = ReadFile(base + attribute, kMaxAttributeBytes, text);
            if (r == ReadResult::eRead) {
                disk.m_strSerial = FirstLine(text);
                return;
            }
            bRefused = bRefused || r == ReadResult::eFailed;
        }
        ReadResult r = ReadFile(base + "/device/vpd_pg80", kMaxAttributeBytes, text);
        if (r == ReadResult::eRead && SerialFromVpdPage(text, disk.m_strSerial)) {
            return;
        }
        bRefused = bRefused || r == ReadResult::eFailed;

        auto serial = udev.find("ID_SERIAL_SHORT");
        if (serial != udev.end()) {
            disk.m_strSerial = serial->second;
            return;
        }
        // A serial that exists but cannot be read is not the same as none: the
        // caller leaves such a disk out rather than count it as blank.
        disk.m_bSerialRead = !bRefused;
    }

    std::string m_strBlockDir;
    std::string m_strUdevDataDir;
};

}  // namespace

std::shared_ptr<IOmbrixDiskInventory> CreateDiskInventory(const std::string& sysRoot, const std::string& udevDataDir)
{
    return std::make_shared<CSysfsDiskInventory>(sysRoot, udevDataDir);
}

}  // namespace ombrix::platform::system

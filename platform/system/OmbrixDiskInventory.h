#pragma once
// The machine's physical disks, in place of the WMI disk-drive query. The real
// inventory reads sysfs and the udev database; tests hand the device-identity
// code a fake.
#include <memory>
#include <string>
#include <vector>

namespace ombrix::platform::system {

// Media types, as the device-identity code expects to read them.
extern const char* const kMediaFixedDisk;     // "Fixed hard disk media"
extern const char* const kMediaExternalDisk;  // "External hard disk media"
extern const char* const kMediaRemovable;     // "Removable Media"

struct OmbrixDiskInfo {
    std::string m_strName;       // kernel name, such as sda or nvme0n1
    std::string m_strMediaType;  // one of the media types above
    bool m_bSerialRead = true;   // false: the disk has a serial number that could not be read
    std::string m_strSerial;     // raw bytes as the device reports them; empty when it has none
};

class IOmbrixDiskInventory {
public:
    virtual ~IOmbrixDiskInventory() = default;
    // Opens the inventory; 0 or an errno value.
    virtual int Connect() = 0;
    // The physical disks (no loop, RAM, mapper or optical devices) in
    // kernel-name order; 0 or an errno value when the list cannot be read.
    virtual int ListDisks(std::vector<OmbrixDiskInfo>& disks) = 0;
};

// The inventory of this machine. The roots are parameters so that the reader
// can be pointed at a prepared tree.
std::shared_ptr<IOmbrixDiskInventory> CreateDiskInventory(const std::string& sysRoot = "/sys",
                                                          const std::string& udevDataDir = "/run/udev/data");

}  // namespace ombrix::platform::system

#pragma once
// An inventory that answers from a list the test sets, with chosen errors.
#include <utility>
#include <vector>

#include "platform/system/OmbrixDiskInventory.h"

namespace ombrix::test {

class CFakeDiskInventory : public ombrix::platform::system::IOmbrixDiskInventory {
public:
    explicit CFakeDiskInventory(std::vector<ombrix::platform::system::OmbrixDiskInfo> disks, int connectError = 0,
                                int listError = 0)
        : m_vecDisks(std::move(disks)), m_nConnectError(connectError), m_nListError(listError)
    {
    }

    int Connect() override { return m_nConnectError; }
    int ListDisks(std::vector<ombrix::platform::system::OmbrixDiskInfo>& disks) override
    {
        if (m_nListError != 0) {
            return m_nListError;
        }
        disks = m_vecDisks;
        return 0;
    }

private:
    std::vector<ombrix::platform::system::OmbrixDiskInfo> m_vecDisks;
    int m_nConnectError;
    int m_nListError;
};

inline ombrix::platform::system::OmbrixDiskInfo Disk(const char* mediaType, std::string serial, bool bSerialRead = true)
{
    ombrix::platform::system::OmbrixDiskInfo disk;
    disk.m_strName = "disk";
    disk.m_strMediaType = mediaType;
    disk.m_strSerial = std::move(serial);
    disk.m_bSerialRead = bSerialRead;
    return disk;
}

}  // namespace ombrix::test

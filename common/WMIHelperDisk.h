#pragma once
// The serial numbers of the machine's fixed disks, the source of the device id.
#include "platform/base/OmbrixText.h"
#include "common/WMIHelperBase.h"

namespace ombrix::common {

class CWMIHelperDisk : public CWMIHelperBase {
public:
    using CWMIHelperBase::CWMIHelperBase;

    // Appends the trimmed serial of every fixed disk, separated by "-". True
    // also when no disk matched; false when the inventory cannot be asked.
    bool GetSerialNumber(ombrix::wstring& serials);
};

}  // namespace ombrix::common

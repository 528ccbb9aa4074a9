#pragma once
// Holds the connection to the machine's disk inventory that the device-identity
// query works through.
#include <memory>

#include "platform/system/OmbrixDiskInventory.h"

namespace ombrix::common {

class CWMIHelperBase {
public:
    // The inventory of this machine.
    CWMIHelperBase();
    // A given inventory (tests hand in a fake).
    explicit CWMIHelperBase(std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> spLocator);
    virtual ~CWMIHelperBase();

    CWMIHelperBase(const CWMIHelperBase&) = delete;
    CWMIHelperBase& operator=(const CWMIHelperBase&) = delete;

    // Success shows as a set services pointer; failures are logged.
    void Initialize();

protected:
    std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> m_spLocator;
    // Set once the inventory answered; declared after the locator so that it is
    // released first.
    std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> m_spServices;
};

}  // namespace ombrix::common

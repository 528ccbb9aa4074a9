#include "common/WMIHelperBase.h"

#include <iomanip>

#include "platform/logging/OmbrixLog.h"

using ombrix::platform::logging::log_severity_error;

namespace ombrix::common {

namespace {

struct HexCode {
    int nCode;
};

std::ostream& operator<<(std::ostream& out, HexCode code)
{
    return out << "0x" << std::hex << std::nouppercase << static_cast<unsigned>(code.nCode) << std::dec;
}

}  // namespace

CWMIHelperBase::CWMIHelperBase() = default;

CWMIHelperBase::CWMIHelperBase(std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> spLocator)
    : m_spLocator(std::move(spLocator))
{
}

CWMIHelperBase::~CWMIHelperBase() = default;

void CWMIHelperBase::Initialize()
{
    try {
        if (!m_spLocator) {
            m_spLocator = ombrix::platform::system::CreateDiskInventory();
        }
        const int error = m_spLocator->Connect();
        if (error != 0) {
            OMBRIX_LOG(log_severity_error,
                       "CWMIHelperBase::Initialize - ConnectServer failed with error " << HexCode{error});
            return;
        }
        m_spServices = m_spLocator;
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::common

#include "COmbrixHelpersImpl.h"

#include "COmbrixJsonStorage.h"
#include "OmbrixHTTPClient.h"
#include "OmbrixLog.h"

namespace ombrix {

std::shared_ptr<IOmbrixHTTPClient> CreateHTTPClient(ombrix::wstring strBaseUri, const ombrix::wstring& strProxy)
{
    try {
        return std::make_shared<COmbrixHTTPClient>(strBaseUri, strProxy);
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

}  // namespace ombrix

std::shared_ptr<IOmbrixHTTPClient> COmbrixHelpersImpl::CreateHTTPClient(const ombrix::wstring& strBaseUri,
                                                                        const ombrix::wstring& strProxy)
{
    return ombrix::CreateHTTPClient(strBaseUri, strProxy);
}

std::shared_ptr<IOmbrixStorage> COmbrixHelpersImpl::CreateStorage(std::int32_t nType)
{
    try {
        switch (nType) {
        case 0:
            return std::make_shared<COmbrixJsonStorage>();
        case 1:
            OMBRIX_LOG(log_severity_info, "StorageFactory - CreateOmbrix Storage - XML type not implemented.");
            return nullptr;
        default:
            OMBRIX_LOG(log_severity_info, "StorageFactory - CreateOmbrix Storage - unknown type.");
            return nullptr;
        }
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

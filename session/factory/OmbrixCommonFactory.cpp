#include "session/factory/OmbrixCommonFactory.h"

#include "session/messages/COmbrixJsonStorage.h"
#include "session/repository/CRepositoryLocalStorageManager.h"
#include "session/repository/CRepositoryTransientManager.h"
#include "session/webservices/OmbrixHTTPClient.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::factory {

using ombrix::webservices::IOmbrixHTTPClient;
using ombrix::webservices::COmbrixHTTPClient;

using namespace ombrix::repository;

using ombrix::messages::IOmbrixStorage;
using ombrix::messages::COmbrixJsonStorage;

std::shared_ptr<IOmbrixClassroomManager> CreateClassroomManager(std::int32_t kind)
{
    try {
        switch (kind) {
        case eRepositoryLocalStorage:
            return std::shared_ptr<IOmbrixClassroomManager>(new CRepositoryLocalStorageManager());
        case eRepositoryTransient:
            return std::shared_ptr<IOmbrixClassroomManager>(new CRepositoryTransientManager());
        default:
            return nullptr;
        }
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::shared_ptr<IOmbrixStorage> CreateStorage(std::int32_t type)
{
    try {
        switch (type) {
        case eStorageJSON:
            return std::make_shared<COmbrixJsonStorage>();
        case eStorageXML:
            OMBRIX_LOG(2, "StorageFactory - CreateOmbrix Storage - XML type not implemented.");
            return nullptr;
        default:
            OMBRIX_LOG(2, "StorageFactory - CreateOmbrix Storage - unknown type.");
            return nullptr;
        }
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::shared_ptr<IOmbrixHTTPClient> CreateHTTPClient(ombrix::wstring strBaseUri, const ombrix::wstring& strProxy)
{
    try {
        return std::make_shared<COmbrixHTTPClient>(strBaseUri, strProxy);
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::shared_ptr<IOmbrixHTTPClient> COmbrixHelpersImpl::CreateHTTPClient(const ombrix::wstring& strBaseUri,
                                                                        const ombrix::wstring& strProxy)
{
    return ombrix::factory::CreateHTTPClient(strBaseUri, strProxy);
}

std::shared_ptr<IOmbrixStorage> COmbrixHelpersImpl::CreateStorage(std::int32_t nType)
{
    return ombrix::factory::CreateStorage(nType);
}

}  // namespace ombrix::factory

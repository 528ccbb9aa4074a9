#pragma once
// Creation functions that hand out the concrete repositories, storages and
// HTTP clients behind their interfaces, and the helpers object that packages
// the last two for the web-services library. They keep no state and may be
// called from any thread.
#include <cstdint>
#include <memory>

#include "session/repository/IOmbrixClassroomManager.h"
#include "session/factory/IOmbrixHelpers.h"
#include "session/messages/IOmbrixStorage.h"

namespace ombrix::factory {

// kind (RepositoryKind): 0 the file-backed repository, not yet initialised; 1
// the in-memory repository; anything else an empty pointer, silently.
std::shared_ptr<ombrix::repository::IOmbrixClassroomManager> CreateClassroomManager(std::int32_t kind);

// type (StorageType): 0 a new, empty JSON document; XML and any other type are
// refused (logged) with an empty pointer.
std::shared_ptr<ombrix::messages::IOmbrixStorage> CreateStorage(std::int32_t type);

// A client even for a base address it cannot use: that client logs why and
// sends nothing. Empty only when making it failed.
std::shared_ptr<ombrix::webservices::IOmbrixHTTPClient> CreateHTTPClient(ombrix::wstring strBaseUri, const ombrix::wstring& strProxy);

// Holds nothing: any number of them may exist.
class COmbrixHelpersImpl : public IOmbrixHelpers {
public:
    std::shared_ptr<ombrix::webservices::IOmbrixHTTPClient> CreateHTTPClient(const ombrix::wstring& strBaseUri,
                                                        const ombrix::wstring& strProxy) override;
    std::shared_ptr<ombrix::messages::IOmbrixStorage> CreateStorage(std::int32_t nType) override;
};

}  // namespace ombrix::factory

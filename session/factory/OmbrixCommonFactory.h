#pragma once
// Creation functions that hand out the concrete repositories and storages
// behind their interfaces. They keep no state and may be called from any
// thread.
#include <cstdint>
#include <memory>

#include "IOmbrixClassroomManager.h"
#include "IOmbrixStorage.h"

namespace ombrix {

// kind (RepositoryKind): 0 the file-backed repository, not yet initialised; 1
// the in-memory repository; anything else an empty pointer, silently.
std::shared_ptr<IOmbrixClassroomManager> CreateClassroomManager(std::int32_t kind);

// type (StorageType): 0 a new, empty JSON document; XML and any other type are
// refused (logged) with an empty pointer.
std::shared_ptr<IOmbrixStorage> CreateStorage(std::int32_t type);

}  // namespace ombrix

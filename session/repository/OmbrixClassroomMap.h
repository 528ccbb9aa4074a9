#pragma once
// The classrooms a repository holds, by id in byte-wise order, and the
// filtered listing both repositories share.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "IOmbrixClassroomManager.h"

namespace ombrix {

using ClassroomMap = std::map<std::string, std::shared_ptr<IOmbrixEntityClassroom>>;

// Appends, in ascending id order, the classrooms that pass the filter
// (ClassroomFilter), each tested through its own getters.
void AppendClassrooms(const ClassroomMap& classrooms, std::int32_t filter, OmbrixClassroomList& out);

}  // namespace ombrix

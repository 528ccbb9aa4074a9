#include "OmbrixClassroomMap.h"

namespace ombrix {

namespace {

bool PassesFilter(IOmbrixEntityClassroom& classroom, std::int32_t filter)
{
    switch (filter) {
    case eFilterOpenEnrollment:
        return classroom.IsOpenEnrollment();
    case eFilterNotOpenEnrollment:
        return !classroom.IsOpenEnrollment();
    case eFilterConnected:
        return classroom.IsConnected();
    case eFilterNotConnected:
        return !classroom.IsConnected();
    default:
        return true;
    }
}

}  // namespace

void AppendClassrooms(const ClassroomMap& classrooms, std::int32_t filter, OmbrixClassroomList& out)
{
    for (const auto& entry : classrooms) {
        if (PassesFilter(*entry.second, filter)) {
            out.push_back(entry.second);
        }
    }
}

}  // namespace ombrix

#pragma once
// Casts made in a shared object of their own, as the student bridge makes them
// on classrooms the session library created.
#include <memory>

#include "session/repository/IOmbrixEntity.h"

// The machine name through the classroom's machine-information face; false
// when the face is missing.
bool ProbeMachineName(const std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom, ombrix::wstring& name);
// The age through the classroom's timestamp face; false when it is missing.
bool ProbeElapsed(const std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& classroom, std::int64_t& elapsed);
// The session id through the user's machine-information face.
bool ProbeUserMCSId(const std::shared_ptr<ombrix::repository::IOmbrixEntityUser>& user, std::uint16_t& id);

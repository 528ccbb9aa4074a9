#pragma once
// How the dialogs of the pupil program reach the bridge: through the
// application object, for each use, so that a bridge that was never made (or
// is gone after exit) is seen as empty and reported by the dialog that needed
// it.
#include <memory>

#include "bridge/IStudentBridge.h"

namespace ombrix::student_app {

// What the program's application object offers beside its base.
class IStudentBridgeSource {
public:
    virtual ~IStudentBridgeSource() = default;
    virtual std::shared_ptr<ombrix::bridge::IStudentBridge> GetBridge() = 0;
};

// The bridge of the process's application object; empty when there is no
// application object, it offers no bridge, or its bridge is empty.
std::shared_ptr<ombrix::bridge::IStudentBridge> GetBridge();

}  // namespace ombrix::student_app

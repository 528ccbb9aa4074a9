#include "student_app/StudentBridgeAccess.h"

#include "uikit/OmbrixWinApp.h"

using ombrix::bridge::IStudentBridge;
using ombrix::uikit::COmbrixWinApp;

namespace ombrix::student_app {

std::shared_ptr<IStudentBridge> GetBridge()
{
    auto* source = dynamic_cast<IStudentBridgeSource*>(COmbrixWinApp::GetApp());
    return source ? source->GetBridge() : nullptr;
}

}  // namespace ombrix::student_app

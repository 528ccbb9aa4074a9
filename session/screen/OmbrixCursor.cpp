#include "session/screen/OmbrixCursor.h"

#include <atomic>

#include "platform/logging/OmbrixLog.h"
#include "platform/screen/OmbrixScreen.h"

namespace ombrix::screen {

namespace {

std::atomic<bool> g_bCursorShown{true};

}  // namespace

bool ShowLocalCursor(bool show)
{
    try {
        if (g_bCursorShown == show) {
            return true;
        }
        const std::int32_t count = ombrix::platform::screen::GetScreen()->ShowCursor(show);
        if (show ? count >= 0 : count < 0) {
            g_bCursorShown = show;
            return true;
        }
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool GetCursorPosition(std::int32_t& x, std::int32_t& y)
{
    try {
        return ombrix::platform::screen::GetScreen()->GetCursorPosition(x, y);
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::screen

#pragma once
// The local mouse cursor, for the engines that show another desktop or send
// this one.
#include <cstdint>

namespace ombrix::screen {

// Hides or shows the local cursor through the screen's display counter. The
// state last reached is remembered process-wide (shown at start): asking for
// it again changes nothing. False, with the state unchanged, when the counter
// does not reach the asked side (other code holds it); a later call tries again.
bool ShowLocalCursor(bool show);

// The pointer's position on the desktop.
bool GetCursorPosition(std::int32_t& x, std::int32_t& y);

}  // namespace ombrix::screen

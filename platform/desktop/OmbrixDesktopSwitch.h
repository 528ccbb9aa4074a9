#pragma once
// The desktop that receives input, and its switches. A Linux session has one
// desktop: opening it and switching to it always succeed and change nothing,
// and no switch ever happens by itself. What the desktop-switch hook did is
// kept as a notifier: a thread subscribes, and each switch (fired by tests,
// or by whatever one day stands for a switch) posts a thread message to every
// subscribed thread, which handles it in its own loop.
#include <cstdint>

#include "platform/threads/OmbrixThreads.h"

namespace ombrix::platform::desktop {

using DesktopSwitchHook = std::uint64_t;  // 0: none

// Posts message (no parameters) to the calling thread at each switch, until
// unhooked. Never 0.
DesktopSwitchHook SetDesktopSwitchHook(std::uint32_t message);
// False for a hook that is not set.
bool RemoveDesktopSwitchHook(DesktopSwitchHook hook);

// A switch of the input desktop: every hooked thread gets its message. Answers
// how many posts succeeded.
std::size_t NotifyDesktopSwitch();

// The stand-ins of opening the input desktop and making it the thread's.
bool SwitchToInputDesktop();

}  // namespace ombrix::platform::desktop

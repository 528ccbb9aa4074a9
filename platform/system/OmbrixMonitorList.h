#pragma once
// The session's monitors as the display layer last reported them. Until it
// reports, the list is unknown and enumerating it fails.
#include <cstddef>
#include <functional>
#include <vector>

namespace ombrix::platform::system {

struct OmbrixRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

using OmbrixMonitor = std::size_t;  // position in the list

void SetMonitors(const std::vector<OmbrixRect>& monitors);
void ForgetMonitors();

// Calls proc for each monitor in order, without holding the list's lock, until
// it answers false. False when the list is unknown or proc stopped it.
bool EnumDisplayMonitors(const std::function<bool(OmbrixMonitor, const OmbrixRect&)>& proc);

}  // namespace ombrix::platform::system

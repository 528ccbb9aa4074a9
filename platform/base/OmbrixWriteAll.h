#pragma once
// Writes a whole text to a descriptor, however the system splits the writes.
#include <string_view>

namespace ombrix::platform::base {

// True once every byte went out; false on an error or a peer that is gone.
// A socket whose peer left fails here instead of raising SIGPIPE.
bool WriteAll(int fd, std::string_view text);

}  // namespace ombrix::platform::base

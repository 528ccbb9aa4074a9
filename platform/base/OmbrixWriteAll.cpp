#include "platform/base/OmbrixWriteAll.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix::platform::base {

bool WriteAll(int fd, std::string_view text)
{
    // A socket is sent to, so that a reader that left costs an error, not
    // the process; anything else is written.
    bool socket = true;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = -1;
        if (socket) {
            n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) {
                socket = false;
                continue;
            }
        } else {
            n = ::write(fd, text.data() + done, text.size() - done);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace ombrix::platform::base

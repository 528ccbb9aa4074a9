#include "platform/system/OmbrixRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace ombrix::platform::system {

bool FillRandom(void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace ombrix::platform::system

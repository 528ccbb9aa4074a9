// Arbitrary bytes as one request a client writes to the broker pipe: read as
// the server reads it, into a buffer of the broker's size, and handed to an
// owner that reads every payload byte it is given, so a request that claims
// more than it carries, or a header cut short, is met as the owner meets it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pipes/StudentPipeMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace pipes = ombrix::pipes;
    // A message longer than the buffer is refused unread (234), as the
    // server's receive reports it cut short.
    if (size > pipes::kBufferSize) {
        return 0;
    }
    // Exactly the message's length, so reading past it is an overflow.
    const std::vector<std::uint8_t> message(data, data + size);
    const pipes::PipeRequest request = pipes::ReadRequest(message.data(), message.size());
    if ((request.data == nullptr) != (request.received == 0) ||
        (request.received != 0 && request.data != message.data() + pipes::kHeaderSize) ||
        request.received > size) {
        __builtin_trap();
    }
    unsigned sum = 0;
    for (std::uint32_t i = 0; i < request.received; ++i) {
        sum += request.data[i];
    }
    volatile unsigned sink = sum + request.id + request.size;
    (void)sink;
    return 0;
}

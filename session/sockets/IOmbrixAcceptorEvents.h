#pragma once
#include <memory>

namespace ombrix::sockets {

class COmbrixBaseSocket;

class IOmbrixAcceptorEvents {
public:
    virtual ~IOmbrixAcceptorEvents() = default;
    // On an I/O thread, before the socket reads its first byte: the place to
    // install the socket's own events sink.
    virtual void OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket) = 0;
};

}  // namespace ombrix::sockets

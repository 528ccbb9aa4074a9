#pragma once
// The only way the rest of the system obtains sockets and listeners; the first
// call in a process builds the I/O layer and starts its threads.
#include <memory>

class COmbrixBaseSocket;
class COmbrixBaseListener;

class COmbrixSocketFactory {
public:
    static constexpr int kTCPSocket = 0;
    static constexpr int kUDPSocket = 1;

    // Empty for any other kind.
    static std::shared_ptr<COmbrixBaseSocket> CreateSocket(int nKind);
    static std::shared_ptr<COmbrixBaseListener> CreateListener();
    static void StartNetworkLayer();
    // Joins the I/O threads: call it from an owner's own thread, never from a
    // socket callback.
    static void StopNetworkLayer();

    // A share in the I/O service for an owner whose life brackets its sockets:
    // the service runs while any share is held, and releasing the last share
    // stops it, except on an I/O thread, where stopping would join that very
    // thread: the service then stays up, idle, until the next stop.
    static std::shared_ptr<void> AcquireNetworkLayer();
};

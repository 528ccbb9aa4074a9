#pragma once
// The only way the rest of the system obtains sockets and listeners, all on
// the I/O layer it was made with. The program makes the layer and one factory
// on it, and hands the factory down by shared pointer; every holder keeps the
// layer alive through it, so no socket outlives its I/O service.
#include <memory>

namespace ombrix::sockets {

class COmbrixAsioLayer;
class COmbrixBaseSocket;
class COmbrixBaseListener;

class COmbrixSocketFactory : public std::enable_shared_from_this<COmbrixSocketFactory> {
public:
    static constexpr int kTCPSocket = 0;
    static constexpr int kUDPSocket = 1;

    explicit COmbrixSocketFactory(std::shared_ptr<COmbrixAsioLayer> spLayer);

    // Empty for any other kind.
    std::shared_ptr<COmbrixBaseSocket> CreateSocket(int nKind);
    // The listener keeps this factory for the sockets it accepts on: made only
    // by a factory held by shared pointer.
    std::shared_ptr<COmbrixBaseListener> CreateListener();
    void StartNetworkLayer();
    // Joins the I/O threads: call it from an owner's own thread, never from a
    // socket callback.
    void StopNetworkLayer();

    // A share in the I/O service for an owner whose life brackets its sockets:
    // the service runs while any share is held, and releasing the last share
    // stops it, except on an I/O thread, where stopping would join that very
    // thread: the service then stays up, idle, until the next stop.
    std::shared_ptr<void> AcquireNetworkLayer();

    const std::shared_ptr<COmbrixAsioLayer>& GetLayer() const { return m_spLayer; }

private:
    const std::shared_ptr<COmbrixAsioLayer> m_spLayer;
};

}  // namespace ombrix::sockets

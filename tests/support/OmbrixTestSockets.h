#pragma once
// The I/O layer and socket factory a test program shares, made on first use
// as a program makes its own at start; it stops and joins its threads at
// exit. Tests that need a layer of their own make one beside it.
#include <memory>

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixSocketFactory.h"

namespace ombrix::test {

inline const std::shared_ptr<ombrix::sockets::COmbrixSocketFactory>& TestSockets()
{
    // Stopped before it is let go, as the program does: what a test left
    // behind may still hold the layer inside a handler, and letting go there
    // would end it on an I/O thread at any point of the exit, handing its
    // threads to the thread retirer after the retirer's own end has joined
    // what it had.
    static const struct CSharedSockets {
        ~CSharedSockets() { spFactory->StopNetworkLayer(); }
        const std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> spFactory =
            std::make_shared<ombrix::sockets::COmbrixSocketFactory>(std::make_shared<ombrix::sockets::COmbrixAsioLayer>());
    } s_sockets;
    return s_sockets.spFactory;
}

}  // namespace ombrix::test

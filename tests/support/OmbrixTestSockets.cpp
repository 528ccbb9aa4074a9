#include "tests/support/OmbrixTestSockets.h"

#include "session/sockets/COmbrixAsioLayer.h"

namespace ombrix::test {

using ombrix::sockets::COmbrixAsioLayer;
using ombrix::sockets::COmbrixSocketFactory;

const std::shared_ptr<COmbrixSocketFactory>& TestSockets()
{
    // Stopped before it is let go, as the program does: what a test left
    // behind may still hold the layer inside a handler, and letting go there
    // would end it on an I/O thread at any point of the exit, handing its
    // threads to the thread retirer after the retirer's own end has joined
    // what it had.
    static const struct CSharedSockets {
        ~CSharedSockets() { spFactory->StopNetworkLayer(); }
        const std::shared_ptr<COmbrixSocketFactory> spFactory =
            std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    } s_sockets;
    return s_sockets.spFactory;
}

}  // namespace ombrix::test

#pragma once
// The I/O layer and socket factory a test program shares, made on first use
// as a program makes its own at start; it stops and joins its threads at
// exit. Tests that need a layer of their own make one beside it.
#include <memory>

#include "session/sockets/COmbrixSocketFactory.h"

namespace ombrix::test {

const std::shared_ptr<ombrix::sockets::COmbrixSocketFactory>& TestSockets();

}  // namespace ombrix::test

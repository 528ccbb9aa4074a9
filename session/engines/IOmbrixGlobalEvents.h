#pragma once
// The engines' way up: everything an engine raises (network errors,
// confirmations, frames, messages it does not handle itself) reaches the
// session control through this sink. Called on engine workers and, for what
// an engine passes up as soon as it arrives, on I/O threads: an
// implementation only queues and returns.
#include <memory>

namespace ombrix::messages { class COmbrixMessageBase; }

namespace ombrix::engines {

class IOmbrixGlobalEvents {
public:
    virtual ~IOmbrixGlobalEvents() = default;
    // True when the handler took the message.
    virtual bool OnGlobalEvent(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& spMessage) = 0;
};

}  // namespace ombrix::engines

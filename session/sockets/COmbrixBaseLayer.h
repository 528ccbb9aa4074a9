#pragma once

namespace ombrix::sockets {

class COmbrixBaseLayer {
public:
    virtual ~COmbrixBaseLayer() = default;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
};

}  // namespace ombrix::sockets

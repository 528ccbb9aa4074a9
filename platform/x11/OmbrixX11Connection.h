#pragma once
// One connection to an X server whose errors never end the process. Xlib's
// default handlers exit on any protocol error and on a lost server, so every
// X11 layer of the system opens its connections here: protocol errors are
// recorded for the connection they belong to, and a lost server marks the
// connection broken, after which its owner closes it and may open a new one.
// Using it needs no X11 header. A connection is used by one thread at a time.
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace ombrix::platform::x11 {

// An authorization for one server, as an Xauthority entry holds it
// ("MIT-MAGIC-COOKIE-1" and its 16 bytes, say).
struct OmbrixX11Cookie {
    std::string name;
    std::string data;
};

class COmbrixX11Connection {
public:
    // Null when no server answers at name (empty: $DISPLAY).
    static std::unique_ptr<COmbrixX11Connection> Open(const std::string& name);
    // With this authorization instead of the one Xlib would look up through
    // $XAUTHORITY: a process serving another user's display never changes
    // its own environment for that.
    static std::unique_ptr<COmbrixX11Connection> Open(const std::string& name, const OmbrixX11Cookie& cookie);
    ~COmbrixX11Connection();
    COmbrixX11Connection(const COmbrixX11Connection&) = delete;
    COmbrixX11Connection& operator=(const COmbrixX11Connection&) = delete;

    _XDisplay* Get() const { return m_pDisplay; }
    // True once the server was lost: every further request fails at once.
    bool IsBroken() const;
    // The code of the first protocol error since the last call, 0 for none.
    int TakeError();
    // Replaces a property of format 32 (an icon, say) with values of any
    // length. Xlib copies such values into its buffer in a loop that never
    // ends where a flush meets a lost server; here they go in pieces that each
    // fit the buffer a flush just emptied. False once the server is lost.
    bool ReplaceProperty32(unsigned long window, unsigned long property, unsigned long type,
                           const std::vector<unsigned long>& values);

    struct State;

private:
    static std::unique_ptr<COmbrixX11Connection> Adopt(_XDisplay* display);
    COmbrixX11Connection(_XDisplay* display, std::shared_ptr<State> state);

    _XDisplay* m_pDisplay;
    std::shared_ptr<State> m_spState;
};

}  // namespace ombrix::platform::x11

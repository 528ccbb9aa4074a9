#pragma once
// The broker requests the bridge makes: input blocking and web filtering need
// administrator rights, so the elevated broker applies them. Each object
// counts the starts the broker granted and has not yet released, so that a
// release goes out only while something is granted. Every request is one new
// connection to the broker pipe ("S" of this login), closed after the reply; a
// request blocks its caller until the broker answers or the client gives up.
// A failed request changes no count and is not reported further.
#include <cstdint>
#include <mutex>

#include "pipes/StudentPipeMessage.h"

namespace ombrix::bridge {

// One request: 0 when the broker granted it, else the transport's Win32 code
// or the broker's own result.
std::uint32_t SendBrokerRequest(ombrix::pipes::StudentPipeMessage id, std::uint32_t mode);

class CInputBlockerCommand {
public:
    // One more block (the attention screen, an exclusive demo); true when the
    // broker granted it.
    bool Block();
    // Gives one block back, or every one with bAll; nothing while none is held.
    // True when nothing is left to give back for it: the broker released it,
    // or none was held.
    bool UnBlock(bool bAll);
    std::int32_t GetCount() const;

private:
    mutable std::mutex m_lock;
    std::int32_t m_nCount = 0;
};

class CWebFilterCommand {
public:
    void Start();
    // Undoes one granted start; nothing goes out while none is held.
    void Stop();
    std::int32_t GetCount() const;

private:
    mutable std::mutex m_lock;
    std::int32_t m_nCount = 0;
};

}  // namespace ombrix::bridge

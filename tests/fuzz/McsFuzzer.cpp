// Byte streams from the teacher's side against the pupil's MCS receive path,
// with no socket and no I/O thread: a real connection over a stand-in socket,
// fed by the TCP socket's read loop replayed over the input (its framing
// questions, its growing buffer, its cap), with the node controller, the
// domain's handlers and the channel-send parser behind it. Every indication is
// dumped, every write completes and the pupil leaves at the end, so the
// handlers meet whatever state the stream left behind.
//
// Input: the first byte bounds each receive (0: a receive gets all that is
// asked for; n: at most n bytes, as a slow network delivers them), the rest is
// the stream. The seeds (mcs_fuzzer_seeds writes them) are the fake teacher's
// sequences.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "tests/fuzz/FuzzHarness.h"
#include "tests/fuzz/FuzzReadLoop.h"
#include "session/mcs/OmbrixMCSConnection.h"
#include "session/mcs/OmbrixMCSNodeController.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "session/sockets/OmbrixStorageBytes.h"

using ombrix::mcs::COmbrixMCSConnection;
using ombrix::mcs::IOmbrixMCSIndicationEvents;
using ombrix::mcs::COmbrixMCSNodeController;

using ombrix::sockets::ErrorCode;

using namespace ombrix::messages;

namespace {

constexpr std::uint32_t kDomain = 0x5250454D;
constexpr std::int32_t kOwnLeaveReason = static_cast<std::int32_t>(0xC065006C);

// Holds what the layer writes until the loop below completes the writes, as
// the TCP socket completes them later on an I/O thread.
class CStandInSocket : public fuzzing::CStandInStream {
public:
    std::uint32_t GetIPAddress(bool remote) override { return m_bOpen ? CStandInStream::GetIPAddress(remote) : 0; }

    // Reports every write made so far as done, in order.
    void CompleteWrites(COmbrixMCSConnection& connection)
    {
        while (!m_vWritten.empty()) {
            std::vector<std::shared_ptr<IOmbrixStorage>> written;
            written.swap(m_vWritten);
            for (const auto& spStorage : written) {
                const std::uint8_t* pData = nullptr;
                std::uint32_t nSize = 0;
                ombrix::sockets::GetStorageBytes(spStorage, pData, nSize);
                connection.OnSent(nSize, spStorage);
            }
        }
    }

protected:
    bool Take(const std::shared_ptr<IOmbrixStorage>& spStorage, const std::uint8_t* pData,
              std::uint32_t nSize) override
    {
        // What goes to the teacher is one whole message, its header carrying
        // its exact size.
        fuzzing::Require(COmbrixMessageFactory::GetMessageSize(pData, nSize) == nSize);
        m_vWritten.push_back(spStorage);
        return true;
    }

private:
    std::vector<std::shared_ptr<IOmbrixStorage>> m_vWritten;
};

class CDumpingSink : public IOmbrixMCSIndicationEvents {
public:
    bool OnIndication(const std::shared_ptr<COmbrixMessageBase>& message) override
    {
        std::string text;
        message->ToString(text);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t nReceiveBound = fuzzing::ReceiveBound(data[0]);

    auto spSink = std::make_shared<CDumpingSink>();
    auto spNode = std::make_shared<COmbrixMCSNodeController>(ombrix::test::TestSockets(), spSink, false);
    spNode->Initialize(0, 0);
    spNode->CreateDomain(kDomain);
    auto spSocket = std::make_shared<CStandInSocket>();
    std::shared_ptr<COmbrixMCSConnection> spConnection;
    fuzzing::Require(spNode->CreateNotAssignedConnection(spSocket, spConnection));
    spConnection->SetDomainId(kDomain);
    bool bKeepReceiving = true;
    spConnection->OnConnected(bKeepReceiving);  // the DomainConnectRequest goes out
    spSocket->CompleteWrites(*spConnection);

    fuzzing::ReplayReads(data + 1, size - 1, nReceiveBound, *spConnection, spSocket,
                         [&] { spSocket->CompleteWrites(*spConnection); });

    // The teacher closes, then the pupil leaves as the session control makes
    // it leave, with whatever user the stream gave it.
    std::string strEndOfFile = "End of file";
    spConnection->OnNetworkError(NetworkErrorCategory::eReceiveCompletion, ErrorCode::eEOF, strEndOfFile);
    spConnection->OnNetworkError(NetworkErrorCategory::eReceive, ErrorCode::eEOF, strEndOfFile);
    const std::uint16_t nUserId = spConnection->GetUserId();
    spNode->DetachUserIndication(kDomain, nUserId, spNode->GetNodeId());
    spNode->DetachUser(kDomain, nUserId);
    spNode->DisconnectProvider(kDomain, nUserId, kOwnLeaveReason);
    spSocket->CompleteWrites(*spConnection);

    spNode->DeleteDomain(kDomain);
    spNode->Uninitialize();
    spConnection->Close();
    return 0;
}

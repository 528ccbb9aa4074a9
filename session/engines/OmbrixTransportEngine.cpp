#include "session/engines/COmbrixTransportEngine.h"

#include <exception>
#include <stdexcept>

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/engines/COmbrixTransportObject.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "session/messages/OmbrixSessionMessages.h"
#include "platform/threads/OmbrixThreadRetirer.h"

namespace ombrix::engines {

using namespace ombrix::sockets;

using namespace ombrix::messages;

using ombrix::runtime::COmbrixBaseQueue;

using Queue = COmbrixBaseQueue<COmbrixMessageBase>;

// What the listener holds in place of the engine: a strong hold would keep a
// released engine, and its port, alive until someone stopped the listener.
class COmbrixTransportEngine::CAcceptForwarder : public IOmbrixAcceptorEvents {
public:
    explicit CAcceptForwarder(const std::shared_ptr<IOmbrixAcceptorEvents>& spTarget) : m_wpTarget(spTarget) {}

    void OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket) override
    {
        if (std::shared_ptr<IOmbrixAcceptorEvents> spTarget = m_wpTarget.lock()) {
            spTarget->OnAccept(spSocket);
        } else if (spSocket) {
            spSocket->Close();
        }
    }

private:
    const std::weak_ptr<IOmbrixAcceptorEvents> m_wpTarget;
};

COmbrixTransportEngine::COmbrixTransportEngine(std::shared_ptr<COmbrixSocketFactory> spSocketFactory,
                                               std::uint16_t nMCSId)
    : COmbrixBaseListenerEngine(std::move(spSocketFactory)),
      Queue([this](std::shared_ptr<COmbrixMessageBase> spMessage) { ProcessQueued(spMessage); }),
      m_nMCSId(nMCSId),
      m_nSendQueueLimit(COmbrixTransportObject::kDefaultSendQueueLimit),
      m_nStallLimitMs(std::chrono::milliseconds(COmbrixTransportObject::kDefaultStallLimit).count())
{
}

COmbrixTransportEngine::~COmbrixTransportEngine()
{
    ShutdownEngine();
}

void COmbrixTransportEngine::ShutdownEngine()
{
    try {
        // On the worker itself, and on an I/O thread, the queue's own
        // destructor hands the worker to the retirer.
        Queue::Stop(Queue::MayJoinWorker());
        {
            std::lock_guard<std::mutex> lock(m_engineMutex);
            if (IsListening()) {
                StopListening();
            }
        }
        FlushTransportObjects(eAccepted);
        FlushTransportObjects(eOutgoing);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixTransportEngine::ProcessQueued(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    std::shared_ptr<void> spKeepAlive = KeepAlive();
    if (!spKeepAlive) {
        return;
    }
    OnProcessMessage(spMessage);
    // The owner may have let go meanwhile: the engine can end right here.
}

std::shared_ptr<void> COmbrixTransportEngine::KeepAlive()
{
    return std::shared_ptr<void>(std::shared_ptr<void>(), this);
}

bool COmbrixTransportEngine::NotifyEventsHandlers(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    try {
        if (!spMessage) {
            return false;
        }
        bool bResult = true;
        for (const std::shared_ptr<IOmbrixGlobalEvents>& spHandler : GetEventsHandlers()) {
            bResult = spHandler->OnGlobalEvent(spMessage) && bResult;
        }
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixTransportEngine::StartWorker()
{
    // Concrete engines answer from their weak self-reference; the base owns
    // nothing to hold.
    std::shared_ptr<void> spSelf = KeepAlive();
    if (spSelf.use_count() > 0) {
        Queue::SetOwner(spSelf);
    }
    Queue::Start();
}

void COmbrixTransportEngine::StartQueue()
{
    try {
        StartWorker();
    }
    OMBRIX_CATCH_ALL()
}


std::unique_ptr<ombrix::runtime::COmbrixTimer> COmbrixTransportEngine::MakeTimer(
    ombrix::runtime::COmbrixTimer::Tick tick)
{
    const std::shared_ptr<COmbrixSocketFactory>& spSocketFactory = GetSocketFactory();
    if (!spSocketFactory || !spSocketFactory->GetLayer()) {
        throw std::logic_error("an engine needs a socket factory with an I/O layer");
    }
    return std::make_unique<ombrix::runtime::COmbrixTimer>(spSocketFactory->GetLayer()->GetIOService(),
                                                           std::move(tick));
}

void COmbrixTransportEngine::JoinQueue()
{
    try {
        if (!Queue::Join()) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::JoinQueue - the worker cannot wait for itself.");
        }
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixTransportEngine::StartLifeCycle(const char* pszEngine)
{
    try {
        if (GetState() != Disconnected) {
            OMBRIX_LOG(0, pszEngine << "::Start - current state is " << ToString());
            return true;
        }
        auto spEvent = Make<COmbrixEventLocal>(ombrix::msg::EventLocal);
        if (!spEvent) {
            OMBRIX_LOG(3, pszEngine << "::Start - could not create event message.");
            return false;
        }
        spEvent->m_nType = kLifeCycleStep;
        PrepareStart();
        SetState(Connecting);
        if (!Push(spEvent)) {
            OMBRIX_LOG(3, pszEngine << "::Start - failed to queue message.");
            SetState(Disconnected);
            return false;
        }
        StartWorker();
        return true;
    }
    OMBRIX_CATCH_ALL()
    // Nothing of this start may run later: the engine ends as after a stop.
    Queue::Stop(false);
    JoinQueue();
    SetState(Disconnected);
    return false;
}

bool COmbrixTransportEngine::StopLifeCycle(const char* pszEngine, bool bDropQueued)
{
    try {
        if (GetState() != Connected) {
            OMBRIX_LOG(0, pszEngine << "::Stop - current state is " << ToString());
            return true;
        }
        SetState(Disconnecting);
        PrepareStop();
        auto spEvent = Make<COmbrixEventLocal>(ombrix::msg::EventLocal);
        if (!spEvent) {
            OMBRIX_LOG(3, pszEngine << "::Stop - could not create event message.");
        } else {
            spEvent->m_nType = kLifeCycleStep;
            if (bDropQueued ? Queue::PushLast(spEvent) : Push(spEvent)) {
                JoinQueue();
                return true;
            }
            OMBRIX_LOG(3, pszEngine << "::Stop - failed to queue message.");
        }
    }
    OMBRIX_CATCH_ALL()
    // The worker is ended first, so that the stop here cannot race it.
    Queue::Stop(false);
    JoinQueue();
    try {
        InternalStop();
    }
    OMBRIX_CATCH_ALL()
    SetState(Disconnected);
    return false;
}

void COmbrixTransportEngine::RunLifeCycleStep(const char* pszEngine)
{
    const std::int32_t nState = GetState();
    try {
        if (nState == Connecting) {
            InternalStart();
        } else if (nState == Disconnecting) {
            InternalStop();
            Queue::Stop(false);
        }
        return;
    }
    catch (const std::exception& error) {
        OMBRIX_LOG(3, pszEngine << "::RunLifeCycleStep - the " << (nState == Connecting ? "start" : "stop")
                                << " failed: " << error.what());
    }
    catch (...) {
        OMBRIX_LOG(3, pszEngine << "::RunLifeCycleStep - the " << (nState == Connecting ? "start" : "stop")
                                << " failed.");
    }
    // As a stop: what the start made is released and the worker ends.
    try {
        InternalStop();
    }
    OMBRIX_CATCH_ALL()
    Queue::Stop(false);
    SetState(Disconnected);
}

bool COmbrixTransportEngine::StartSendDataEngine(std::uint16_t nPort, bool bStartQueue)
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        if (IsEngineConnected()) {
            OMBRIX_LOG(2, "COmbrixTransportEngine::StartSendDataEngine - engine already connected");
            return false;
        }
        if (bStartQueue && !Queue::HasWorker()) {
            StartWorker();
        }
        std::shared_ptr<IOmbrixAcceptorEvents> spAcceptor = GetInterfaceAcceptorEvents();
        if (!spAcceptor) {
            return false;
        }
        return StartListening(std::make_shared<CAcceptForwarder>(spAcceptor), nPort, m_nTimeout.load());
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportEngine::StopSendDataEngine(bool bWait)
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        Queue::Stop(bWait);
        const bool bListener = IsListening() ? StopListening() : true;
        const bool bFlushed = FlushTransportObjects(eAccepted);
        return bListener && bFlushed;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixTransportEngine::OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket)
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        if (!spSocket) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::OnAccept - NULL socket object.");
            return;
        }
        std::shared_ptr<IOmbrixTransportEvents> spEvents = GetInterfaceTransportEvents();
        if (!spEvents) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::OnAccept - failed to get transport events interface.");
            return;
        }
        std::shared_ptr<COmbrixTransportObject> spObject = MakeTransportObject(spSocket);
        spSocket->SetEventsHandler(spObject);
        AddTransportObject(eAccepted, spObject);
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixTransportEngine::StartReceiveDataEngine(std::uint32_t nAddress, std::uint16_t nPort)
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        std::shared_ptr<COmbrixBaseSocket> spSocket =
            GetSocketFactory() ? GetSocketFactory()->CreateSocket(COmbrixSocketFactory::kTCPSocket) : nullptr;
        if (!spSocket) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::StartReceiveDataEngine - failed to create socket.");
            return false;
        }
        spSocket->SetTimeout(m_nTimeout.load());
        std::shared_ptr<COmbrixTransportObject> spObject = MakeTransportObject(spSocket);
        if (!spSocket->SetEventsHandler(spObject)) {
            OMBRIX_LOG(3,
                       "COmbrixTransportEngine::StartReceiveDataEngine - could not link socket with transport "
                       "object.");
            return false;
        }
        if (!AddTransportObject(eOutgoing, spObject)) {
            OMBRIX_LOG(3,
                       "COmbrixTransportEngine::StartReceiveDataEngine - could not add transport object to "
                       "internal container.");
            return false;
        }
        if (!spSocket->Connect(nAddress, nPort)) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::StartReceiveDataEngine - could not connect.");
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportEngine::StopReceiveDataEngine()
{
    try {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        Queue::Stop(false);
        return FlushTransportObjects(eOutgoing);
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::shared_ptr<COmbrixTransportObject> COmbrixTransportEngine::MakeTransportObject(
    const std::shared_ptr<COmbrixBaseSocket>& spSocket)
{
    auto spObject = std::make_shared<COmbrixTransportObject>(GetInterfaceTransportEvents(), spSocket);
    spObject->SetSendQueueLimit(m_nSendQueueLimit.load());
    spObject->SetStallLimit(std::chrono::milliseconds(m_nStallLimitMs.load()));
    return spObject;
}

std::list<std::shared_ptr<COmbrixTransportObject>>& COmbrixTransportEngine::ListOf(std::int32_t nType)
{
    return nType == eAccepted ? m_lstAccepted : m_lstOutgoing;
}

std::mutex& COmbrixTransportEngine::MutexOf(std::int32_t nType)
{
    return nType == eAccepted ? m_acceptedMutex : m_outgoingMutex;
}

namespace {
bool IsObjectType(std::int32_t nType)
{
    return nType == COmbrixTransportEngine::eAccepted || nType == COmbrixTransportEngine::eOutgoing;
}
}  // namespace

bool COmbrixTransportEngine::AddTransportObject(std::int32_t nType,
                                                const std::shared_ptr<COmbrixTransportObject>& spObject)
{
    try {
        if (!IsObjectType(nType)) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::AddTransportObject - unhandled transport object type.");
            return false;
        }
        std::lock_guard<std::mutex> lock(MutexOf(nType));
        ListOf(nType).push_back(spObject);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportEngine::RemoveTransportObject(const std::shared_ptr<COmbrixTransportObject>& spObject)
{
    try {
        {
            std::lock_guard<std::mutex> lock(m_acceptedMutex);
            m_lstAccepted.remove(spObject);
        }
        // Closed outside the list's lock: a close may report to this engine.
        if (spObject) {
            spObject->Close();
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportEngine::FlushTransportObjects(std::int32_t nType)
{
    try {
        if (!IsObjectType(nType)) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::FlushTransportObjects - unhandled transport object type.");
            return false;
        }
        std::list<std::shared_ptr<COmbrixTransportObject>> lstObjects;
        {
            std::lock_guard<std::mutex> lock(MutexOf(nType));
            lstObjects.swap(ListOf(nType));
        }
        // Closed outside the list's lock: a close may report to this engine.
        for (const std::shared_ptr<COmbrixTransportObject>& spObject : lstObjects) {
            if (spObject) {
                spObject->Close();
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportEngine::SendData(std::int32_t nType, const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    try {
        if (!IsObjectType(nType)) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::SendData - unhandled transport object type.");
            return false;
        }
        return SendDataObject_Send(nType, spMessage);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportEngine::SendDataObject_Send(std::int32_t nType,
                                                 const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    if (!spMessage) {
        OMBRIX_LOG(3, "COmbrixTransportEngine::SendDataObject_Send - invalid parameter.");
        return false;
    }
    // Sent outside the list's lock: a send that fails reports to this
    // engine's handlers, which may change the list.
    bool bResult = true;
    for (const std::shared_ptr<COmbrixTransportObject>& spObject : GetTransportObjects(nType)) {
        if (spObject && spObject->m_nState.load() == COmbrixTransportObject::eReady) {
            bResult = spObject->SendData(spMessage) && bResult;
        }
    }
    return bResult;
}

bool COmbrixTransportEngine::SendHandShakeMessage(const std::shared_ptr<COmbrixTransportObject>& spObject)
{
    try {
        if (!spObject) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::SendHandShakeMessage - invalid parameter - transport object.");
            return false;
        }
        auto spHandShake = Make<COmbrixMessageHandShake>(ombrix::msg::HandShake);
        if (!spHandShake) {
            OMBRIX_LOG(3, "COmbrixTransportEngine::SendHandShakeMessage - could not create handshake message.");
            return false;
        }
        spObject->m_nState.store(COmbrixTransportObject::eReady);
        spHandShake->m_nMCSId = m_nMCSId;
        return spObject->SendData(spHandShake);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixTransportEngine::IsEngineConnected()
{
    try {
        std::lock_guard<std::mutex> lock(m_acceptedMutex);
        if (m_lstAccepted.empty()) {
            return false;
        }
        for (const std::shared_ptr<COmbrixTransportObject>& spObject : m_lstAccepted) {
            if (!spObject || !spObject->GetSocket()) {
                return false;
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::list<std::shared_ptr<COmbrixTransportObject>> COmbrixTransportEngine::GetTransportObjects(std::int32_t nType)
{
    if (!IsObjectType(nType)) {
        return {};
    }
    std::lock_guard<std::mutex> lock(MutexOf(nType));
    return ListOf(nType);
}

void COmbrixTransportEngine::OnConnected(const std::shared_ptr<COmbrixTransportObject>& spObject,
                                         bool& /*bKeepReceiving*/)
{
    try {
        SendHandShakeMessage(spObject);
    }
    OMBRIX_CATCH_ALL()
}

std::uint32_t COmbrixTransportEngine::GetBytesNeeded(std::uint32_t nBytes, const std::uint8_t* pBytes)
{
    try {
        if (nBytes < COmbrixMessageBase::kHeaderSize) {
            return COmbrixMessageBase::kHeaderSize - nBytes;
        }
        return COmbrixMessageFactory::GetMessageSize(pBytes, nBytes) - nBytes;
    }
    OMBRIX_CATCH_ALL(return 0;)
}

void COmbrixTransportEngine::OnReceivedEvent(std::uint32_t, const std::uint8_t*,
                                             const std::shared_ptr<COmbrixTransportObject>&)
{
}

void COmbrixTransportEngine::OnDataSent(const std::shared_ptr<IOmbrixStorage>&,
                                        const std::shared_ptr<COmbrixTransportObject>&)
{
}

void COmbrixTransportEngine::OnNetworkError(const std::shared_ptr<COmbrixEventNetworkError>&) {}

void COmbrixTransportEngine::OnProcessMessage(const std::shared_ptr<COmbrixMessageBase>&) {}

std::shared_ptr<IOmbrixTransportEvents> COmbrixTransportEngine::GetInterfaceTransportEvents()
{
    OMBRIX_LOG(3, "COmbrixTransportEngine::GetInterfaceTransportEvents - this function should not be called.");
    return nullptr;
}

std::shared_ptr<IOmbrixAcceptorEvents> COmbrixTransportEngine::GetInterfaceAcceptorEvents()
{
    OMBRIX_LOG(3, "COmbrixTransportEngine::GetInterfaceAcceptorEvents - this function should not be called.");
    return nullptr;
}

}  // namespace ombrix::engines

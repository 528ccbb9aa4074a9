#include "COmbrixDemoSenderEngine.h"

#include <malloc.h>

#include <numeric>

#include "COmbrixBaseSocket.h"
#include "COmbrixEvents.h"
#include "COmbrixMemStorage.h"
#include "COmbrixMessageFactory.h"
#include "COmbrixMessagesDemo.h"
#include "COmbrixTransportObject.h"
#include "OmbrixCursor.h"
#include "OmbrixCyclePacer.h"
#include "OmbrixErrorCodes.h"
#include "OmbrixLog.h"
#include "OmbrixMessageTypes.h"
#include "OmbrixNetworkHelpers.h"
#include "OmbrixSessionMessages.h"

namespace {

// What a local event asks of the worker.
constexpr std::uint32_t kUpdate = 1;

// The confirmation's kind: it carries the start message up.
constexpr std::uint32_t kConfirmStart = 2;

constexpr std::uint16_t kTileSize = 64;
constexpr std::uint8_t kTileQuality = 75;
constexpr std::uint16_t kBitsPerPixel = 32;

}  // namespace

COmbrixDemoSenderEngine::COmbrixDemoSenderEngine(std::shared_ptr<COmbrixSocketFactory> spSocketFactory,
                                                 std::uint16_t nMCSId, std::uint16_t nPort, std::uint32_t nDemoId,
                                                 std::shared_ptr<COmbrixMessageBase> spShowcaseStart)
    : COmbrixTransportEngine(std::move(spSocketFactory), nMCSId),
      m_nPort(nPort),
      m_nDemoId(nDemoId),
      m_spShowcaseStart(std::move(spShowcaseStart)),
      m_peerFilter([](std::uint32_t nPeer) { return ombrix::IsLocalNetworkAddress(nPeer); })
{
    m_pUpdateTimer = MakeTimer([post = MakePoster(), spPending = m_spUpdatePending]() {
        QueueUpdate(post, *spPending);
    });
}

COmbrixDemoSenderEngine::~COmbrixDemoSenderEngine()
{
    m_pUpdateTimer->Stop();
    ShutdownEngine();
}

std::shared_ptr<void> COmbrixDemoSenderEngine::KeepAlive()
{
    return weak_from_this().lock();
}

std::shared_ptr<IOmbrixTransportEvents> COmbrixDemoSenderEngine::GetInterfaceTransportEvents()
{
    try {
        return shared_from_this();
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::shared_ptr<IOmbrixAcceptorEvents> COmbrixDemoSenderEngine::GetInterfaceAcceptorEvents()
{
    try {
        return shared_from_this();
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

bool COmbrixDemoSenderEngine::Start()
{
    return StartLifeCycle("COmbrixDemoSenderEngine");
}

bool COmbrixDemoSenderEngine::Stop()
{
    return StopLifeCycle("COmbrixDemoSenderEngine", false);
}

void COmbrixDemoSenderEngine::PrepareStop()
{
    // No update is asked for once the stop is under way.
    m_pUpdateTimer->Stop();
}

void COmbrixDemoSenderEngine::OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket)
{
    try {
        if (spSocket) {
            const std::uint32_t nPeer = spSocket->GetIPAddress(true);
            if (!m_peerFilter || !m_peerFilter(nPeer)) {
                OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnAccept - refused a connection from "
                                  << ombrix::FormatIPv4Address(nPeer) << ", not a loopback or private address.");
                spSocket->Close();
                return;
            }
            // Accepts come one at a time, so the counts cannot pass the limits.
            if (CountUnidentifiedPeers() >= kMaxUnidentifiedPeers) {
                OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnAccept - refused a connection from "
                                  << ombrix::FormatIPv4Address(nPeer) << ", " << kMaxUnidentifiedPeers
                                  << " peers have not named the demo yet.");
                spSocket->Close();
                return;
            }
            if (CountUnidentifiedPeers(nPeer) >= kMaxUnidentifiedPerAddress) {
                OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnAccept - refused a connection from "
                                  << ombrix::FormatIPv4Address(nPeer) << ", " << kMaxUnidentifiedPerAddress
                                  << " peers from there have not named the demo yet.");
                spSocket->Close();
                return;
            }
            // Its first read is timed by this: a peer that does not name the
            // demo soon holds no place for long. Its viewer's time-out is set
            // once it has.
            const std::int64_t nIdentify = m_nIdentifySeconds.load();
            const std::int64_t nTimeout = GetTimeout();
            spSocket->SetTimeout(static_cast<std::uint32_t>(nTimeout == 0 ? nIdentify : std::min(nIdentify, nTimeout)));
        }
        COmbrixTransportEngine::OnAccept(spSocket);
    }
    OMBRIX_CATCH_ALL()
}

std::size_t COmbrixDemoSenderEngine::CountUnidentifiedPeers(std::uint32_t nAddress)
{
    std::size_t nCount = 0;
    for (const std::shared_ptr<COmbrixTransportObject>& spObject : GetTransportObjects(eAccepted)) {
        if (!spObject || spObject->m_nState.load() != COmbrixTransportObject::eNew || spObject->IsPeerGone()) {
            continue;
        }
        const std::shared_ptr<COmbrixBaseSocket> spSocket = spObject->GetSocket();
        if (spSocket && (nAddress == 0 || spSocket->GetIPAddress(true) == nAddress)) {
            ++nCount;
        }
    }
    return nCount;
}

void COmbrixDemoSenderEngine::OnReceivedEvent(std::uint32_t nBytes, const std::uint8_t* pBytes,
                                              const std::shared_ptr<COmbrixTransportObject>& spObject)
{
    try {
        if (GetState() != Connected) {
            OMBRIX_LOG(0, "COmbrixDemoSenderEngine::OnReceivedEvent - drop event because current state is "
                              << ToString());
            return;
        }
        std::shared_ptr<COmbrixMessageBase> spMessage = COmbrixMessageFactory::CreateMessageFromBuffer(pBytes, nBytes);
        if (!spMessage) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::OnReceivedEvent - failed to create message.");
            return;
        }
        auto spRequest = std::dynamic_pointer_cast<COmbrixMessageConnectRequest>(spMessage);
        if (!spRequest) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::OnReceivedEvent - can handle only connection requests.");
            return;
        }
        if (!spObject) {
            return;
        }
        if (spRequest->m_nTargetId != m_nDemoId) {
            RemoveTransportObject(spObject);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_viewersMutex);
            if (spObject->m_nState.load() != COmbrixTransportObject::eReady) {
                const std::size_t nMax = m_nMaxViewers.load();
                if (ReadyViewers().size() >= nMax) {
                    OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnReceivedEvent - refused a viewer, "
                                      << nMax << " viewers are served already.");
                    RemoveTransportObject(spObject);
                    return;
                }
            }
            spObject->m_nPeerMCSId.store(static_cast<std::uint16_t>(spRequest->m_nSourceId));
            spObject->m_nState.store(COmbrixTransportObject::eReady);
        }
        if (std::shared_ptr<COmbrixBaseSocket> spSocket = spObject->GetSocket()) {
            spSocket->SetTimeout(GetTimeout());
        }
        Push(spRequest);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixDemoSenderEngine::OnNetworkError(const std::shared_ptr<COmbrixEventNetworkError>& spEvent)
{
    try {
        if (!spEvent) {
            return;
        }
        spEvent->m_eErrorSource = NetworkErrorSource::eDemoEngine;
        // The peer is removed on the worker: this can be called from a send.
        Push(spEvent);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixDemoSenderEngine::OnProcessMessage(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    try {
        if (!spMessage) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::OnProcessMessage - invalid message.");
            return;
        }
        switch (spMessage->GetType()) {
        case ombrix::msg::ConnectRequest:
            ProcessDemoConnectRequest();
            break;
        case ombrix::msg::EventLocal:
            ProcessEventLocal(spMessage);
            break;
        case ombrix::msg::EventMemoryStorage:
            ProcessGrabbingSources(spMessage);
            break;
        case ombrix::msg::EventNetworkError:
            RemoveGonePeers();
            NotifyEventsHandlers(spMessage);
            break;
        default:
            NotifyEventsHandlers(spMessage);
            break;
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixDemoSenderEngine::ProcessEventLocal(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    auto spEvent = std::dynamic_pointer_cast<COmbrixEventLocal>(spMessage);
    if (!spEvent) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::ProcessEventLocal - invalid message.");
        return;
    }
    if (spEvent->m_nType == kUpdate) {
        OnUpdateTick();
        return;
    }
    if (spEvent->m_nType == kLifeCycleStep) {
        RunLifeCycleStep("COmbrixDemoSenderEngine");
    }
}

void COmbrixDemoSenderEngine::InternalStart()
{
    auto spConfirm = Make<COmbrixEventGlobal>(ombrix::msg::EventGlobal);
    if (!spConfirm) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::InternalStart - could not create event message.");
        return;
    }
    spConfirm->nType = kConfirmStart;
    spConfirm->m_spInnerMessage = m_spShowcaseStart;
    try {
        m_pTilesProvider = std::make_unique<CTilesProvider>(kTileSize, kTileSize, kTileQuality);
    }
    OMBRIX_CATCH_ALL(m_pTilesProvider.reset();)
    if (!m_pTilesProvider) {
        SetState(Disconnected);
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::InternalStart - failed to create tiles provider.");
        return;
    }
    if (!StartSendDataEngine(m_nPort, false)) {
        m_pTilesProvider.reset();
        SetState(Disconnected);
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::InternalStart - failed to start engine.");
        return;
    }
    SetState(Connected);
    Push(spConfirm);
}

void COmbrixDemoSenderEngine::InternalStop()
{
    StopUpdates();
    StopSendDataEngine(false);
    m_pTilesProvider.reset();
    m_spShowcaseStart.reset();
    m_updateBytes.clear();
    SetState(Disconnected);
    // What the viewers' queues and the provider held is free now.
    malloc_trim(0);
}

void COmbrixDemoSenderEngine::ProcessDemoConnectRequest()
{
    if (!m_pTilesProvider) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::ProcessDemoConnectRequest - invalid tiles provider.");
        return;
    }
    // Every viewer, the new one with the others, gets the geometry and then
    // every tile with the next update.
    SendDemoActivate(m_pTilesProvider->GetDesktopInfo(), ReadyViewers());
    m_pTilesProvider->ResetCache();
    StartUpdates();
}

void COmbrixDemoSenderEngine::ProcessGrabbingSources(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    auto spEvent = std::dynamic_pointer_cast<COmbrixEventMemoryStorage>(spMessage);
    if (!spEvent) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::ProcessGrabbingSources - invalid message.");
        return;
    }
    if (!m_pTilesProvider) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::ProcessGrabbingSources - invalid tiles provider.");
        return;
    }
    std::uint32_t nCount = 0;
    spEvent->ReadUInt32(nCount);
    std::vector<std::uint32_t> vSources;
    for (std::uint32_t i = 0; i < nCount; ++i) {
        std::uint32_t nSource = 0;
        if (!spEvent->ReadUInt32(nSource)) {
            break;  // the storage is read out: no later read can succeed
        }
        vSources.push_back(nSource);
    }
    m_pTilesProvider->SetSources(vSources);
}

void COmbrixDemoSenderEngine::RemoveGonePeers()
{
    for (const std::shared_ptr<COmbrixTransportObject>& spObject : GetTransportObjects(eAccepted)) {
        if (!spObject) {
            continue;
        }
        if (spObject->IsPeerGone() || !spObject->GetSocket()) {
            RemoveTransportObject(spObject);
            m_bTrimPending = true;
        } else if (spObject->m_nState.load() == COmbrixTransportObject::eNew && spObject->HasReceiveTimedOut()) {
            OMBRIX_LOG(2, "COmbrixDemoSenderEngine::RemoveGonePeers - closed a peer that did not name the demo in "
                          "time.");
            RemoveTransportObject(spObject);
        }
    }
}

COmbrixDemoSenderEngine::Viewers COmbrixDemoSenderEngine::ReadyViewers()
{
    Viewers viewers;
    for (std::shared_ptr<COmbrixTransportObject>& spObject : GetTransportObjects(eAccepted)) {
        if (spObject && spObject->m_nState.load() == COmbrixTransportObject::eReady && !spObject->IsPeerGone()) {
            viewers.push_back(std::move(spObject));
        }
    }
    return viewers;
}

void COmbrixDemoSenderEngine::StartUpdates()
{
    if (m_pPacer) {
        return;
    }
    m_pPacer = std::make_unique<ombrix::COmbrixCyclePacer>(m_pTilesProvider ? m_pTilesProvider->WatchDamage()
                                                                            : nullptr);
    m_bLooking = false;
    QueueUpdate(MakePoster(), *m_spUpdatePending);
}

void COmbrixDemoSenderEngine::StopUpdates()
{
    m_pUpdateTimer->Stop();
    m_pPacer.reset();
    m_bLooking = false;
}

void COmbrixDemoSenderEngine::QueueUpdate(const Poster& post, std::atomic<bool>& bPending)
{
    // One waits already: a slow update must not pile requests up behind it.
    if (bPending.exchange(true)) {
        return;
    }
    auto spEvent = Make<COmbrixEventLocal>(ombrix::msg::EventLocal);
    if (!spEvent) {
        bPending.store(false);
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::QueueUpdate - could not create event message.");
        return;
    }
    spEvent->m_nType = kUpdate;
    if (!post(spEvent)) {
        bPending.store(false);
    }
}

void COmbrixDemoSenderEngine::OnUpdateTick()
{
    if (GetState() != Connected || !m_pPacer) {
        m_spUpdatePending->store(false);
        return;
    }
    if (m_bLooking) {
        std::chrono::milliseconds next{0};
        if (!m_pPacer->Look(next)) {
            m_spUpdatePending->store(false);
            m_pUpdateTimer->Once(next);
            return;
        }
        m_bLooking = false;
    }
    m_pPacer->CycleStarted();
    SendDemoUpdate();
    m_bLooking = true;
    m_pUpdateTimer->Once(m_pPacer->BeginWait(std::chrono::milliseconds(m_nUpdateIntervalMs.load())));
}

bool COmbrixDemoSenderEngine::SendDemoUpdate()
{
    try {
        // From here on the next request may be queued: it waits for this one.
        m_spUpdatePending->store(false);
        if (!m_pTilesProvider) {
            return false;
        }
        // Viewers removed at the last update have been closed since: their
        // queues are freed, and the memory they took goes back.
        if (m_bTrimPending) {
            m_bTrimPending = false;
            malloc_trim(0);
        }
        RemoveGonePeers();
        // Taken once: a peer that becomes ready meanwhile starts with its
        // geometry, not in the middle of this update.
        const Viewers viewers = ReadyViewers();
        std::vector<std::shared_ptr<IOmbrixTile>> vTiles = m_pTilesProvider->GetChangedTiles();
        if (m_tilesHook) {
            m_tilesHook(vTiles);
        }
        bool bResult = true;
        if (m_pTilesProvider->m_bGridChanged) {
            bResult = SendDemoActivate(m_pTilesProvider->GetDesktopInfo(), viewers);
        }
        // Whatever fails from here on, what did go out counts.
        struct CCloseUpdate {
            COmbrixDemoSenderEngine& engine;
            const Viewers& viewers;
            ~CCloseUpdate() { engine.DropViewersBehind(viewers); }
        } closeUpdate{*this, viewers};
        if (!SendDemoTiles(vTiles, viewers)) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendDemoUpdate - failed to send demo tiles.");
            return false;
        }
        if (!SendCursorPosition(viewers)) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendDemoUpdate - failed to send cursor position.");
            return false;
        }
        if (!SendDemoFrameEnd(viewers)) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendDemoUpdate - failed to send demo frame end.");
            return false;
        }
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixDemoSenderEngine::SendDemoActivate(const DesktopInfo& info, const Viewers& viewers)
{
    try {
        auto spActivate = Make<COmbrixMessageDemoActivate>(ombrix::msg::DemoActivate);
        if (!spActivate) {
            return false;
        }
        spActivate->m_nDesktopWidth = info.width;
        spActivate->m_nDesktopHeight = info.height;
        spActivate->m_nDesktopOriginX = info.originX;
        spActivate->m_nDesktopOriginY = info.originY;
        spActivate->m_nBitsPerPixel = kBitsPerPixel;
        // The whole desktop is shown.
        spActivate->m_nClippedRectLeft = 0;
        spActivate->m_nClippedRectTop = 0;
        spActivate->m_nClippedRectRight = static_cast<std::int16_t>(info.width);
        spActivate->m_nClippedRectBottom = static_cast<std::int16_t>(info.height);
        return SendToViewers(spActivate, viewers);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixDemoSenderEngine::SendDemoTiles(const std::vector<std::shared_ptr<IOmbrixTile>>& vTiles,
                                            const Viewers& viewers)
{
    try {
        bool bResult = true;
        for (const std::shared_ptr<IOmbrixTile>& spTile : vTiles) {
            auto spMessage = Make<COmbrixMessageDemoTile>(ombrix::msg::DemoTile);
            if (!spMessage) {
                return false;
            }
            // The provider's tile itself: its JPEG bytes are not copied here.
            spMessage->m_spTile = spTile;
            // One tile that fails leaves the update failed, whatever follows.
            bResult = SendToViewers(spMessage, viewers) && bResult;
        }
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixDemoSenderEngine::SendCursorPosition(const Viewers& viewers)
{
    try {
        std::int32_t nX = 0;
        std::int32_t nY = 0;
        if (!ombrix::GetCursorPosition(nX, nY)) {
            return false;
        }
        // The viewers place it on the picture, whose monitors stand side by
        // side from its origin, not where they stand on the desktop.
        if (m_pTilesProvider) {
            m_pTilesProvider->MapToPicture(nX, nY);
        }
        auto spMove = Make<COmbrixMessageDemoMoveCursor>(ombrix::msg::DemoMoveCursor);
        if (!spMove) {
            return false;
        }
        spMove->m_nXPosition = static_cast<std::int16_t>(nX);
        spMove->m_nYPosition = static_cast<std::int16_t>(nY);
        return SendToViewers(spMove, viewers);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixDemoSenderEngine::SendDemoFrameEnd(const Viewers& viewers)
{
    try {
        std::shared_ptr<COmbrixMessageBase> spFrameEnd = COmbrixMessageFactory::Create(ombrix::msg::DemoFrameEnd);
        return spFrameEnd && SendToViewers(spFrameEnd, viewers);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixDemoSenderEngine::SendToViewers(const std::shared_ptr<COmbrixMessageBase>& spMessage,
                                            const Viewers& viewers)
{
    auto spStorage = std::make_shared<COmbrixMemStorage>(COmbrixMemStorage::kSendGrowStep);
    std::uint32_t nBytes = 0;
    if (!spMessage->Serialize(*spStorage) || !spStorage->GetSize(nBytes)) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendToViewers - failed to save " << spMessage->GetClassName()
                                                                                 << ".");
        return false;
    }
    m_nBytesThisUpdate += nBytes;
    bool bResult = true;
    for (const std::shared_ptr<COmbrixTransportObject>& spViewer : viewers) {
        if (spViewer->IsPeerGone()) {
            continue;
        }
        // A viewer that went away by this very send (its unsent bytes passed
        // the limit) is removed with its error; the others go on.
        if (!spViewer->SendSerialized(spStorage) && !spViewer->IsPeerGone()) {
            bResult = false;
        }
    }
    return bResult;
}

void COmbrixDemoSenderEngine::DropViewersBehind(const Viewers& viewers)
{
    try {
        const std::size_t nMaxHeld = UpdatesHeldFor(std::chrono::milliseconds(m_nUpdateIntervalMs.load()));
        m_updateBytes.push_back(m_nBytesThisUpdate);
        m_nBytesThisUpdate = 0;
        while (m_updateBytes.size() > nMaxHeld) {
            m_updateBytes.pop_front();
        }
        // Every viewer was queued the same bytes (one that became ready
        // during an update got less, and is judged the more leniently): more
        // unsent than these updates together reaches into an older one.
        const std::uint64_t nHeld = std::accumulate(m_updateBytes.begin(), m_updateBytes.end(), std::uint64_t(0));
        for (const std::shared_ptr<COmbrixTransportObject>& spViewer : viewers) {
            const std::uint64_t nUnsent = spViewer->GetQueuedSendBytes();
            if (spViewer->IsPeerGone() || nUnsent <= nHeld) {
                continue;
            }
            OMBRIX_LOG(2, "COmbrixDemoSenderEngine::SendDemoUpdate - a viewer holds more than "
                              << nMaxHeld << " updates unsent, closing the connection [" << nUnsent
                              << " bytes unsent].");
            spViewer->DropPeer(NetworkErrorCategory::eSend, ErrorCode::eNoBufferSpace, "the peer does not read");
        }
    }
    OMBRIX_CATCH_ALL()
}

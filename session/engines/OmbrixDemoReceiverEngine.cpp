#include "session/engines/COmbrixDemoReceiverEngine.h"

#include <algorithm>

#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/engines/COmbrixTransportObject.h"
#include "session/engines/CTilesJoiner.h"
#include "session/screen/OmbrixCursor.h"
#include "session/messages/OmbrixImage.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "session/messages/OmbrixSessionMessages.h"

namespace ombrix::engines {

using ombrix::screen::ShowLocalCursor;
using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::ErrorCode;

using namespace ombrix::messages;

COmbrixDemoReceiverEngine::COmbrixDemoReceiverEngine(std::shared_ptr<COmbrixSocketFactory> spSocketFactory,
                                                     std::uint16_t nMCSId, std::uint32_t nSenderIPAddress,
                                                     std::uint16_t nSenderPort, std::uint32_t nDemoId)
    : COmbrixTransportEngine(std::move(spSocketFactory), nMCSId),
      m_nSenderIPAddress(nSenderIPAddress),
      m_nSenderPort(nSenderPort),
      m_nDemoId(nDemoId)
{
}

COmbrixDemoReceiverEngine::~COmbrixDemoReceiverEngine()
{
    // The worker has ended (or is this thread) and the connection is closed
    // once this returns.
    ShutdownEngine();
    try {
        if (m_bCursorHidden.load()) {
            ShowLocalCursor(true);
        }
    }
    OMBRIX_CATCH_ALL()
}

std::shared_ptr<void> COmbrixDemoReceiverEngine::KeepAlive()
{
    return weak_from_this().lock();
}

std::shared_ptr<IOmbrixTransportEvents> COmbrixDemoReceiverEngine::GetInterfaceTransportEvents()
{
    try {
        return shared_from_this();
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

bool COmbrixDemoReceiverEngine::Start()
{
    return StartLifeCycle("COmbrixDemoReceiverEngine");
}

void COmbrixDemoReceiverEngine::PrepareStart()
{
    {
        std::lock_guard<std::mutex> lock(m_arrivingMutex);
        m_vArriving.clear();
        m_bChangedSinceFrameEnd = true;
        m_bPointerQueued = false;
    }
    m_nQueuedTiles.store(0);
    m_backlog.Reset();
    std::lock_guard<std::mutex> lock(m_frameEndMutex);
    m_nFrameBytes = 0;
    m_spLatestFrameEnd.reset();
}

bool COmbrixDemoReceiverEngine::Stop()
{
    // What is still queued goes unhandled: however much a sender got ahead,
    // the stop waits only for the item the worker is on.
    return StopLifeCycle("COmbrixDemoReceiverEngine", true);
}

bool COmbrixDemoReceiverEngine::SetDisplayOption(std::uint16_t nOption)
{
    try {
        const bool bShow = nOption == 0;
        auto spEvent = Make<COmbrixEventMemoryStorage>(ombrix::msg::EventMemoryStorage);
        if (!spEvent) {
            OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::SetDisplayOption - could not create event message.");
            return ApplyCursor(bShow);
        }
        spEvent->WriteUInt8(bShow ? 1 : 0);
        if (Push(spEvent)) {
            return true;
        }
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::SetDisplayOption - failed to queue message.");
        return ApplyCursor(bShow);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixDemoReceiverEngine::ApplyCursor(bool bShow)
{
    const bool bDone = ShowLocalCursor(bShow);
    if (bDone) {
        m_bCursorHidden.store(!bShow);
    }
    return bDone;
}

bool COmbrixDemoReceiverEngine::ConnectToSender(std::uint32_t nAddress, std::uint16_t nPort)
{
    return StartReceiveDataEngine(nAddress, nPort);
}

void COmbrixDemoReceiverEngine::OnConnected(const std::shared_ptr<COmbrixTransportObject>& spObject,
                                            bool& /*bKeepReceiving*/)
{
    try {
        if (GetState() != Connecting) {
            // A connection that completes after the engine gave up on it.
            OMBRIX_LOG(0, "COmbrixDemoReceiverEngine::OnConnected - current state is " << ToString());
            return;
        }
        SendConnectRequest(spObject);
        SetState(Connected);
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixDemoReceiverEngine::SendConnectRequest(const std::shared_ptr<COmbrixTransportObject>& spObject)
{
    if (!spObject) {
        return false;
    }
    auto spRequest = Make<COmbrixMessageConnectRequest>(ombrix::msg::ConnectRequest);
    if (!spRequest) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::SendConnectRequest - could not create connect request message.");
        return false;
    }
    spRequest->m_nSourceId = m_nMCSId;
    spRequest->m_nTargetId = m_nDemoId;
    spObject->m_nState.store(COmbrixTransportObject::eReady);
    return spObject->SendData(spRequest);
}

void COmbrixDemoReceiverEngine::OnReceivedEvent(std::uint32_t nBytes, const std::uint8_t* pBytes,
                                                const std::shared_ptr<COmbrixTransportObject>& spObject)
{
    try {
        if (GetState() != Connected) {
            OMBRIX_LOG(0, "COmbrixDemoReceiverEngine::OnReceivedEvent - drop event because current state is "
                              << ToString());
            return;
        }
        // Only framed and built here: every pixel is handled on the worker.
        std::shared_ptr<COmbrixMessageBase> spMessage = COmbrixMessageFactory::CreateMessageFromBuffer(pBytes, nBytes);
        if (!spMessage) {
            OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::OnReceivedEvent - failed to create message.");
            return;
        }
        if (ChangesNothing(*spMessage)) {
            return;
        }
        if (!ChargeReceived(spMessage, nBytes)) {
            OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::OnReceivedEvent - the sender is too far ahead of what is shown, "
                          "closing the connection.");
            if (spObject) {
                spObject->DropPeer(NetworkErrorCategory::eReceive, ErrorCode::eNoBufferSpace,
                                   "the peer sends faster than it is shown");
            }
            return;
        }
        QueueReceived(spMessage);
    }
    OMBRIX_CATCH_ALL()
}

// A frame end dropped here never becomes the latest, so the one before it
// stays so until the worker takes it, and hands over whatever changed; taken
// already, it has shown all there was. The pointer is placed by the geometry
// in force, so only a pointer under the same geometry is a repeat.
bool COmbrixDemoReceiverEngine::ChangesNothing(const COmbrixMessageBase& message)
{
    std::lock_guard<std::mutex> lock(m_arrivingMutex);
    switch (message.GetType()) {
    case ombrix::msg::DemoFrameEnd:
        if (!m_bChangedSinceFrameEnd) {
            return true;
        }
        m_bChangedSinceFrameEnd = false;
        return false;
    case ombrix::msg::DemoMoveCursor: {
        const auto* pMove = dynamic_cast<const COmbrixMessageDemoMoveCursor*>(&message);
        if (pMove == nullptr) {
            return false;
        }
        if (m_bPointerQueued && pMove->m_nXPosition == m_nPointerX && pMove->m_nYPosition == m_nPointerY) {
            return true;
        }
        m_bPointerQueued = true;
        m_nPointerX = pMove->m_nXPosition;
        m_nPointerY = pMove->m_nYPosition;
        return false;
    }
    case ombrix::msg::DemoActivate:
        m_bPointerQueued = false;
        m_bChangedSinceFrameEnd = true;
        return false;
    case ombrix::msg::DemoTile:
        m_bChangedSinceFrameEnd = true;
        return false;
    default:
        return false;  // goes up as it is: the picture stays as it was
    }
}

void COmbrixDemoReceiverEngine::QueueReceived(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    std::vector<std::shared_ptr<COmbrixMessageBase>> vQueued;
    {
        std::lock_guard<std::mutex> lock(m_arrivingMutex);
        m_vArriving.push_back(spMessage);
        if (spMessage->GetType() == ombrix::msg::DemoTile && m_vArriving.size() < kArrivingSlice) {
            return;
        }
        vQueued.swap(m_vArriving);
    }
    const auto nTiles = static_cast<std::int64_t>(
        std::count_if(vQueued.begin(), vQueued.end(), [](const std::shared_ptr<COmbrixMessageBase>& spQueued) {
            return spQueued->GetType() == ombrix::msg::DemoTile;
        }));
    // Counted before the worker can take them.
    m_nQueuedTiles.fetch_add(nTiles);
    if (!PushAll(vQueued)) {
        m_nQueuedTiles.fetch_sub(nTiles);
        for (const std::shared_ptr<COmbrixMessageBase>& spQueued : vQueued) {
            Uncharge(spQueued.get());
        }
    }
}

// A frame end costs the worker what its hand-over copies, but only the latest
// one hands a frame over: the frame end it supersedes costs its own bytes from
// then on. A frame that shows the whole desktop shares the joiner's pixels and
// copies nothing; a part cut out of it is copied, and charged up to half the
// limit: one such copy at a time is all a flood of frame ends can cost, and
// a larger one must not keep its desktop from being shown. The geometry is
// followed here, ahead of the worker, so that a flood right behind a large
// one is charged as large.
bool COmbrixDemoReceiverEngine::ChargeReceived(const std::shared_ptr<COmbrixMessageBase>& spMessage,
                                               std::uint32_t nBytes)
{
    const std::int32_t nType = spMessage->GetType();
    if (nType != ombrix::msg::DemoActivate && nType != ombrix::msg::DemoFrameEnd) {
        // A tile costs what it holds: the frame-end state stays out of it.
        return m_backlog.Charge(spMessage.get(), nBytes);
    }
    std::lock_guard<std::mutex> lock(m_frameEndMutex);
    const auto* pActivate = nType == ombrix::msg::DemoActivate
                                ? dynamic_cast<const COmbrixMessageDemoActivate*>(spMessage.get())
                                : nullptr;
    if (pActivate != nullptr) {
        const ClipRect clip{pActivate->m_nClippedRectLeft, pActivate->m_nClippedRectTop,
                            pActivate->m_nClippedRectRight, pActivate->m_nClippedRectBottom};
        // A geometry the joiner refuses leaves it, and the cost, as they were.
        std::uint64_t nCopied = 0;
        if (CTilesJoiner::CopiedBytesOf(pActivate->m_nDesktopWidth, pActivate->m_nDesktopHeight,
                                        pActivate->m_nDesktopOriginX, pActivate->m_nDesktopOriginY,
                                        pActivate->m_nBitsPerPixel, clip, nCopied)) {
            m_nFrameBytes = std::min(nCopied, m_backlog.GetLimit() / 2);
        }
    }
    if (nType != ombrix::msg::DemoFrameEnd) {
        return m_backlog.Charge(spMessage.get(), nBytes);
    }
    if (m_spLatestFrameEnd) {
        m_backlog.Lower(m_spLatestFrameEnd.get(), m_nLatestFrameEndBytes);
    }
    if (!m_backlog.Charge(spMessage.get(), std::uint64_t(nBytes) + m_nFrameBytes)) {
        return false;
    }
    m_spLatestFrameEnd = spMessage;
    m_nLatestFrameEndBytes = nBytes;
    return true;
}

void COmbrixDemoReceiverEngine::Uncharge(const COmbrixMessageBase* pMessage)
{
    m_backlog.Settle(pMessage);
    std::lock_guard<std::mutex> lock(m_frameEndMutex);
    if (m_spLatestFrameEnd.get() == pMessage) {
        m_spLatestFrameEnd.reset();
    }
}

bool COmbrixDemoReceiverEngine::TakeFrameEnd(const COmbrixMessageBase* pFrameEnd)
{
    std::lock_guard<std::mutex> lock(m_frameEndMutex);
    if (m_spLatestFrameEnd.get() != pFrameEnd) {
        return false;
    }
    m_spLatestFrameEnd.reset();
    return true;
}

void COmbrixDemoReceiverEngine::OnNetworkError(const std::shared_ptr<COmbrixEventNetworkError>& spEvent)
{
    try {
        if (!spEvent) {
            return;
        }
        spEvent->m_eErrorSource = NetworkErrorSource::eDemoEngine;
        Push(spEvent);
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixDemoReceiverEngine::OnProcessMessage(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    try {
        if (!spMessage) {
            OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::OnProcessMessage - invalid message.");
            return;
        }
        m_backlog.Settle(spMessage.get());
        switch (spMessage->GetType()) {
        case ombrix::msg::DemoActivate:
            ProcessDemoActivated(spMessage);
            break;
        case ombrix::msg::DemoMoveCursor:
            ReceivedCommandMoveCursor(spMessage);
            break;
        case ombrix::msg::DemoFrameEnd:
            ProcessDemoFrameEnd(spMessage.get());
            break;
        case ombrix::msg::DemoTile:
            ProcessDemoTile(spMessage);
            break;
        case ombrix::msg::EventLocal:
            ProcessEventLocal();
            break;
        case ombrix::msg::EventMemoryStorage:
            ProcessDisplayOption(spMessage);
            break;
        default:
            NotifyEventsHandlers(spMessage);
            break;
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixDemoReceiverEngine::ProcessEventLocal()
{
    RunLifeCycleStep("COmbrixDemoReceiverEngine");
}

void COmbrixDemoReceiverEngine::InternalStart()
{
    m_pTilesJoiner = std::make_unique<CTilesJoiner>();
    m_bFrameHanded = false;
    m_vPendingTiles.clear();
    m_nPendingBytes = 0;
    if (!ConnectToSender(m_nSenderIPAddress, m_nSenderPort)) {
        m_pTilesJoiner.reset();
        SetState(Disconnected);
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::InternalStart - failed to start engine.");
    }
}

void COmbrixDemoReceiverEngine::InternalStop()
{
    StopReceiveDataEngine();
    {
        std::lock_guard<std::mutex> lock(m_arrivingMutex);
        m_vArriving.clear();
        m_bChangedSinceFrameEnd = true;
        m_bPointerQueued = false;
    }
    m_backlog.Reset();
    {
        std::lock_guard<std::mutex> lock(m_frameEndMutex);
        m_spLatestFrameEnd.reset();
    }
    m_vPendingTiles.clear();
    m_nPendingBytes = 0;
    m_pTilesJoiner.reset();
    ApplyCursor(true);
    SetState(Disconnected);
}

void COmbrixDemoReceiverEngine::ProcessDemoActivated(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    auto spActivate = std::dynamic_pointer_cast<COmbrixMessageDemoActivate>(spMessage);
    if (!spActivate) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::ProcessDemoActivated - invalid message.");
        return;
    }
    if (!m_pTilesJoiner) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::ProcessDemoActivated - invalid tiles joiner.");
        return;
    }
    // The sizes travel in 32 bits: checked whole, before the joiner's 16-bit
    // sizes could wrap them into something small and plausible.
    const std::uint64_t nWidth = spActivate->m_nDesktopWidth;
    const std::uint64_t nHeight = spActivate->m_nDesktopHeight;
    if (nWidth > ombrix::messages::kMaxPictureSide || nHeight > ombrix::messages::kMaxPictureSide) {
        OMBRIX_LOG(2, "COmbrixDemoReceiverEngine::ProcessDemoActivated - refused a desktop of " << nWidth << " x "
                                                                                                << nHeight);
        return;
    }
    const ClipRect clip{spActivate->m_nClippedRectLeft, spActivate->m_nClippedRectTop,
                        spActivate->m_nClippedRectRight, spActivate->m_nClippedRectBottom};
    // The tiles before it belong to the picture as it was.
    JoinPendingTiles();
    m_pTilesJoiner->SetDesktopGeometry(static_cast<std::uint16_t>(nWidth), static_cast<std::uint16_t>(nHeight),
                                       spActivate->m_nDesktopOriginX, spActivate->m_nDesktopOriginY,
                                       spActivate->m_nBitsPerPixel, clip);
}

void COmbrixDemoReceiverEngine::ProcessDemoTile(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    const bool bLastQueued = m_nQueuedTiles.fetch_sub(1) <= 1;
    const auto* pTileMessage = dynamic_cast<const COmbrixMessageDemoTile*>(spMessage.get());
    if (pTileMessage == nullptr || !pTileMessage->m_spTile) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::ProcessDemoTile - invalid message.");
        return;
    }
    if (!m_pTilesJoiner) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::ProcessDemoTile - invalid tiles joiner.");
        return;
    }
    const std::shared_ptr<COmbrixMemoryBuffer> spJpeg = pTileMessage->m_spTile->GetBuffer();
    m_nPendingBytes += spJpeg ? spJpeg->GetSize() : 0;
    m_vPendingTiles.push_back(pTileMessage->m_spTile);
    // Held here the tiles are no longer charged: only so many wait. With no
    // more queued, those held are decoded while more may be on their way:
    // the last of a large update then finds the others decoded.
    if (m_vPendingTiles.size() >= kMaxPendingTiles || m_nPendingBytes >= kMaxPendingBytes || bLastQueued) {
        JoinPendingTiles();
    }
}

void COmbrixDemoReceiverEngine::JoinPendingTiles()
{
    if (m_vPendingTiles.empty() || !m_pTilesJoiner) {
        return;
    }
    std::vector<const IOmbrixTile*> vTiles;
    vTiles.reserve(m_vPendingTiles.size());
    for (const std::shared_ptr<IOmbrixTile>& spTile : m_vPendingTiles) {
        vTiles.push_back(spTile.get());
    }
    m_pTilesJoiner->AddTiles(vTiles);
    m_vPendingTiles.clear();
    m_nPendingBytes = 0;
}

void COmbrixDemoReceiverEngine::ReceivedCommandMoveCursor(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    auto spMove = std::dynamic_pointer_cast<COmbrixMessageDemoMoveCursor>(spMessage);
    if (!spMove) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::ReceivedCommandMoveCursor - invalid message.");
        return;
    }
    std::int16_t nOriginX = 0;
    std::int16_t nOriginY = 0;
    if (m_pTilesJoiner) {
        m_pTilesJoiner->GetDesktopOrigin(nOriginX, nOriginY);
    }
    spMove->m_nXPosition = static_cast<std::int16_t>(spMove->m_nXPosition - nOriginX);
    spMove->m_nYPosition = static_cast<std::int16_t>(spMove->m_nYPosition - nOriginY);
    NotifyEventsHandlers(spMove);
}

// A frame end hands nothing over when the picture is as the last frame showed
// it. With a later frame end queued, which will show all this one would, it
// hands a frame over only once the tiles since the last frame have written as
// many pixels as a frame holds: a burst then costs at most one copy per
// desktop decoded, yet a sender that stays ahead is still shown. The first
// frame end hands over whatever there is, a frame or none. The frame goes up
// at once, from the worker: queued behind the messages that arrived meanwhile,
// it would hold a whole desktop for as long as they take.
void COmbrixDemoReceiverEngine::ProcessDemoFrameEnd(const COmbrixMessageBase* pFrameEnd)
{
    const bool bLatest = TakeFrameEnd(pFrameEnd);
    if (!m_pTilesJoiner) {
        return;
    }
    JoinPendingTiles();
    const std::uint64_t nPixels = m_pTilesJoiner->GetPixelsWritten();
    if (m_bFrameHanded) {
        const std::uint64_t nChanged = nPixels - m_nHandedPixels;
        if (nChanged == 0 || (!bLatest && nChanged * 4 < m_pTilesJoiner->GetFrameBytes())) {
            return;
        }
    }
    auto spEvent = Make<COmbrixEventUpdateFrame>(ombrix::msg::EventUpdateFrame);
    if (!spEvent) {
        return;
    }
    spEvent->m_pFrame = m_pTilesJoiner->GetFrame();
    m_bFrameHanded = true;
    m_nHandedPixels = nPixels;
    NotifyEventsHandlers(spEvent);
}

void COmbrixDemoReceiverEngine::ProcessDisplayOption(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    auto spEvent = std::dynamic_pointer_cast<COmbrixEventMemoryStorage>(spMessage);
    if (!spEvent) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::ProcessDisplayOption - invalid message.");
        return;
    }
    std::uint8_t nShow = 0;
    if (!spEvent->ReadUInt8(nShow)) {
        OMBRIX_LOG(3, "COmbrixDemoReceiverEngine::ProcessDisplayOption - failed to read cursor option.");
        return;
    }
    ApplyCursor(nShow != 0);
}

}  // namespace ombrix::engines

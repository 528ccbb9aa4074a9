/*
 * Serves a live picture of the desktop to the peers that connect to its port. An accepted peer
 * starts unidentified; a connect request that names the right demo makes it ready, and the queued
 * request then has the geometry sent and the updates started. From there a timer tick drives the
 * work: it drops peers that went away, picks the viewers able to take an update, has changed tiles
 * coded into the tile cache and sends each viewer what the cache owes it. The ticks use the pacer,
 * the provider and the cache, so stopping ends the ticks before it frees these.
 */
#include "session/engines/COmbrixDemoSenderEngine.h"

#include <malloc.h>

#include <algorithm>

#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/engines/COmbrixTransportObject.h"
#include "session/screen/OmbrixCursor.h"
#include "session/sockets/OmbrixErrorCodes.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "platform/network/OmbrixNetworkHelpers.h"
#include "session/messages/OmbrixSessionMessages.h"
#include "session/sockets/OmbrixStorageBytes.h"

namespace ombrix::engines {

using ombrix::screen::COmbrixDrawingPacer;
using ombrix::screen::COmbrixDrawingWaker;
using ombrix::screen::GetCursorPosition;
using ombrix::sockets::COmbrixBaseSocket;
using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::IOmbrixAcceptorEvents;

using namespace ombrix::messages;

namespace {

// The confirmation's kind: it carries the start message up.
constexpr std::uint32_t kConfirmStart = 2;

// Side of a tile in pixels, across and down. The provider's grid is divided by it to size the tile
// cache, so a grid 1920 pixels wide has 30 columns.
constexpr std::uint16_t kTileSize = 64;
constexpr std::uint8_t kTileQuality = 75;
// Told to the viewers with the geometry. CTilesJoiner refuses a new desktop of another depth, as
// it counts four bytes to a pixel.
constexpr std::uint16_t kBitsPerPixel = 32;

// How often, while every viewer still sends its last update, the worker looks
// for one that can take the next.
constexpr std::chrono::milliseconds kTakerLook{5};

}  // namespace

// Opens nothing yet: the port and the start message wait for InternalStart, the demo's number for
// the first connect request. The filter set here admits local network addresses.
COmbrixDemoSenderEngine::COmbrixDemoSenderEngine(std::shared_ptr<COmbrixSocketFactory> spSocketFactory,
                                                 std::uint16_t nMCSId, std::uint16_t nPort, std::uint32_t nDemoId,
                                                 std::shared_ptr<COmbrixMessageBase> spShowcaseStart)
    : COmbrixPictureSenderEngine(std::move(spSocketFactory), nMCSId, "COmbrixDemoSenderEngine",
                                 NetworkErrorSource::eDemoEngine),
      m_nPort(nPort),
      m_nDemoId(nDemoId),
      m_spShowcaseStart(std::move(spShowcaseStart)),
      m_peerFilter([](std::uint32_t nPeer) { return ombrix::platform::network::IsLocalNetworkAddress(nPeer); })
{
}

// Both steps run in the body because the members they work on are destroyed right after it.
COmbrixDemoSenderEngine::~COmbrixDemoSenderEngine()
{
    PictureTimer().Stop();
    ShutdownEngine();
}

// shared_from_this throws when no shared_ptr owns the engine; the caller then gets null instead of
// an exception.
std::shared_ptr<IOmbrixAcceptorEvents> COmbrixDemoSenderEngine::GetInterfaceAcceptorEvents()
{
    try {
        return shared_from_this();
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

// A refused socket is closed here and not passed to the base class. The checks go from the peer's
// address to the total of unidentified peers and then to those from the same address. The base
// gets the socket last, once its time-out is set.
void COmbrixDemoSenderEngine::OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket)
{
    try {
        if (spSocket) {
            const std::uint32_t nPeer = spSocket->GetIPAddress(true);
            // An empty filter refuses as well: without one, no peer is admitted.
            if (!m_peerFilter || !m_peerFilter(nPeer)) {
                OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnAccept - refused a connection from "
                                  << ombrix::platform::network::FormatIPv4Address(nPeer)
                                  << ", not a loopback or private address.");
                spSocket->Close();
                return;
            }
            // Accepts come one at a time, so the counts cannot pass the limits.
            if (CountUnidentifiedPeers() >= kMaxUnidentifiedPeers) {
                OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnAccept - refused a connection from "
                                  << ombrix::platform::network::FormatIPv4Address(nPeer) << ", "
                                  << kMaxUnidentifiedPeers << " peers have not named the demo yet.");
                spSocket->Close();
                return;
            }
            // Counted by address too, so that the silent connections of one machine meet a limit
            // of their own, whatever places the total still leaves.
            if (CountUnidentifiedPeers(nPeer) >= kMaxUnidentifiedPerAddress) {
                OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnAccept - refused a connection from "
                                  << ombrix::platform::network::FormatIPv4Address(nPeer) << ", "
                                  << kMaxUnidentifiedPerAddress << " peers from there have not named the demo yet.");
                spSocket->Close();
                return;
            }
            // Its first read is timed by this: a peer that does not name the
            // demo soon holds no place for long. Its viewer's time-out is set
            // once it has.
            const std::int64_t nIdentify = m_nIdentifySeconds.load();
            const std::int64_t nTimeout = GetTimeout();
            // A general time-out of zero leaves the identify time to stand alone, where the
            // minimum of the two would be zero. Otherwise the shorter one wins: an identify time
            // of 10 with a time-out of 30 gives 10, with a time-out of 5 it gives 5.
            spSocket->SetTimeout(static_cast<std::uint32_t>(nTimeout == 0 ? nIdentify : std::min(nIdentify, nTimeout)));
        }
        COmbrixTransportEngine::OnAccept(spSocket);
    }
    OMBRIX_CATCH_ALL()
}

// Counts accepted peers that are still in state eNew and have not gone away; an address of 0
// counts them from everywhere. Nothing is stored between calls, so a peer gives up its place as
// soon as it turns ready, goes away or is removed.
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

// Turns a peer into a viewer when it names this demo. Bytes that make no message, or a message of
// another kind, are logged and dropped and the peer stays as it was; a request for another demo
// gets the peer removed. Drawing and sending are left to the handler of the pushed request.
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
            // The count and the change to eReady must be one step. With a limit of 10 and 9
            // viewers ready, two requests handled at once would otherwise both count 9 and both be
            // let in.
            std::lock_guard<std::mutex> lock(m_viewersMutex);
            // A viewer that sends its request again is in the count already. Testing it against
            // the limit would remove it whenever all places are taken.
            if (spObject->m_nState.load() != COmbrixTransportObject::eReady) {
                const std::size_t nMax = m_nMaxViewers.load();
                if (ReadyViewers().size() >= nMax) {
                    OMBRIX_LOG(2, "COmbrixDemoSenderEngine::OnReceivedEvent - refused a viewer, "
                                      << nMax << " viewers are served already.");
                    RemoveTransportObject(spObject);
                    return;
                }
            }
            // The id goes in before the state, so that a thread that sees eReady also sees the id
            // that belongs to it.
            spObject->m_nPeerMCSId.store(static_cast<std::uint16_t>(spRequest->m_nSourceId));
            spObject->m_nState.store(COmbrixTransportObject::eReady);
        }
        if (std::shared_ptr<COmbrixBaseSocket> spSocket = spObject->GetSocket()) {
            spSocket->SetTimeout(GetTimeout());
        }
        // Pushed after the peer is marked ready, because the handler sends the geometry to the
        // viewers that are ready by then.
        Push(spRequest);
    }
    OMBRIX_CATCH_ALL()
}

// True means the message was of a kind handled here, even if its handler could do nothing with it;
// false leaves it to the caller. The connect request itself is not passed on, since
// OnReceivedEvent has already noted all that was needed from it.
bool COmbrixDemoSenderEngine::ProcessOwnMessage(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    switch (spMessage->GetType()) {
    case ombrix::msg::ConnectRequest:
        ProcessDemoConnectRequest();
        return true;
    case ombrix::msg::EventMemoryStorage:
        ProcessGrabbingSources(spMessage);
        return true;
    default:
        return false;
    }
}

// The provider is made before the port is opened, so a provider that fails leaves no network part
// to undo. If the port fails, the provider is freed again.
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
    // An exception from the constructor ends as an empty pointer, so that the check below covers
    // every way of having no provider.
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
    // Connected comes before the confirmation: in any other state OnReceivedEvent drops what peers
    // send and OnUpdateTick does nothing.
    SetState(Connected);
    Push(spConfirm);
}

// Undoes the start in an order that matters: first the ticks, which use the provider and the
// cache, then the network part, and then what both worked with.
void COmbrixDemoSenderEngine::InternalStop()
{
    StopUpdates();
    StopSendDataEngine(false);
    m_pTilesProvider.reset();
    m_spShowcaseStart.reset();
    // The cache holds references to its peers and to their tiles' bytes. An empty one in its place
    // lets go of them before the heap is trimmed.
    m_tileCache = CTileCache();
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
    // every tile with the next update it can take; the tiles are not coded
    // again.
    SendDemoActivate(m_pTilesProvider->GetDesktopInfo(), ReadyViewers());
    // Reaches the peers the cache knows already. A viewer that has just become ready is entered by
    // KeepPeers at the next update, owed every cell from the start.
    m_tileCache.ResendAll();
    // Does nothing when updates are already running, so each further viewer joins the same ticks.
    StartUpdates();
}

// Reads a count and then that many source numbers from the event's storage, and gives the provider
// the whole list at once. A count of zero passes on an empty list.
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
    // The count is not used to reserve memory, as it may promise more than the storage holds. With
    // a count of 5 and two numbers behind it, the third read fails and the list keeps two.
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
            // A viewer that went away may have had updates queued, so its memory is worth giving
            // back at a later tick. A peer that timed out in state eNew was sent no updates, and
            // its removal below asks for no trim.
            m_bTrimPending = true;
        } else if (spObject->m_nState.load() == COmbrixTransportObject::eNew && spObject->HasReceiveTimedOut()) {
            OMBRIX_LOG(2, "COmbrixDemoSenderEngine::RemoveGonePeers - closed a peer that did not name the demo in "
                          "time.");
            RemoveTransportObject(spObject);
        }
    }
}

// Gone peers are left out even before they are removed, so they take no place from a new viewer.
// The list holds references: a peer removed while the list is in use stays a valid object until
// the list goes.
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

// The pacer doubles as the mark that updates are running, which is why a second call returns at
// once. Without a damage watch there is no waker, and the timer alone brings the next ticks.
void COmbrixDemoSenderEngine::StartUpdates()
{
    if (m_pPacer) {
        return;
    }
    const std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> spWatch =
        m_pTilesProvider ? m_pTilesProvider->ShareDamage() : nullptr;
    m_pPacer = std::make_unique<COmbrixDrawingPacer>(spWatch, std::chrono::milliseconds(m_nUpdateIntervalMs.load()));
    if (spWatch) {
        m_pWaker = std::make_unique<COmbrixDrawingWaker>(spWatch, PictureAsker());
    }
    AskForPicture();
}

// With the pacer gone, a tick that still arrives returns at its first check, and StartUpdates can
// begin afresh.
void COmbrixDemoSenderEngine::StopUpdates()
{
    PictureTimer().Stop();
    m_pWaker.reset();
    m_pPacer.reset();
}

// One round of the update loop. Every way out after the first check sets the timer again, for
// otherwise the loop would end there. With no viewers at all nothing is captured, but the cycle
// still counts and the next one is set.
void COmbrixDemoSenderEngine::OnUpdateTick()
{
    if (GetState() != Connected || !m_pPacer) {
        return;
    }
    const auto now = m_clock();
    // A tick may come before its time, for instance when AskForPicture brings it. It then sets the
    // timer for the rest and leaves the picture unread.
    if (m_pPacer->Due(now, m_pPacer->Drawn()) > now) {
        ArmNextUpdate();
        return;
    }
    // Viewers removed at the last update have been closed since: their
    // queues are freed, and the memory they took goes back.
    if (m_bTrimPending) {
        m_bTrimPending = false;
        malloc_trim(0);
    }
    // Stands after the trim, so that a flag raised by this removal is still up at the next tick.
    RemoveGonePeers();
    // Taken once: a peer that becomes ready meanwhile starts with the next
    // update, not in the middle of this one.
    const Viewers viewers = ReadyViewers();
    // Take gives nothing to a peer the cache does not know, so this comes before sending. It gets
    // all ready viewers, not just the takers: one that is busy and left out would lose its record
    // and be owed the whole picture again.
    m_tileCache.KeepPeers(std::vector<CTileCache::Peer>(viewers.begin(), viewers.end()));
    const Viewers takers = ViewersThatCanTakeAnUpdate(viewers);
    if (takers.empty() && !viewers.empty()) {
        // Every viewer still sends its last update: the drawing stays
        // unread, for the first of them that can take the next.
        PictureTimer().Once(kTakerLook);
        return;
    }
    m_pPacer->CycleStarted(now);
    if (!takers.empty()) {
        SendDemoUpdate(takers);
    }
    ArmNextUpdate();
}

// Needs the pacer to exist. The clock is read anew because coding and sending may have taken a
// good part of the interval since the tick began.
void COmbrixDemoSenderEngine::ArmNextUpdate()
{
    // Read once for both uses below. If a drawing came between two reads, the timer could be set
    // as for an idle screen while the waker was left unarmed, and the drawing would wait for that
    // timer.
    const bool bDrawn = m_pPacer->Drawn();
    const auto now = m_clock();
    PictureTimer().Once(m_pPacer->Due(now, bDrawn) - now);
    // Drawn already: the timer is set for its capture, nothing sooner can come.
    if (!bDrawn && m_pWaker) {
        m_pWaker->Arm();
    }
}

// Codes what changed and sends it to the takers. The provider hands the earlier slices to the
// callback while it works and returns the last one; all of them go through the same store step,
// and the closing send covers whatever each taker is still owed.
bool COmbrixDemoSenderEngine::SendDemoUpdate(const Viewers& takers)
{
    try {
        if (!m_pTilesProvider) {
            return false;
        }
        // A large change goes out in slices as they are coded: each taker is
        // sent, in one write, what it is owed up to the slice's last cell
        // (the geometry first, when new), so every cell still goes once and
        // in row order; the last slice goes with the pointer and the frame
        // end.
        bool bFirst = true;
        bool bStored = true;
        // Runs for each slice, but the hook and the grid check belong to the first alone. The
        // cache must have the new grid before a tile is stored, or the tile would land in a cell
        // of the old one. An update without changed tiles passes here too, so a new grid is still
        // noticed.
        const auto store = [&](std::vector<std::shared_ptr<IOmbrixTile>>& vTiles) {
            if (bFirst) {
                bFirst = false;
                if (m_tilesHook) {
                    m_tilesHook(vTiles);
                }
                if (m_pTilesProvider->m_bGridChanged) {
                    const DesktopInfo info = m_pTilesProvider->GetDesktopInfo();
                    // A grid of 1920 x 1088 pixels becomes 30 columns and 17 rows. The reset also
                    // makes every known peer owed the geometry and all cells.
                    m_tileCache.Reset(info.gridWidth / kTileSize, info.gridHeight / kTileSize);
                }
            }
            // The tiles are stored before the earlier result is looked at, so that one bad slice
            // does not keep later ones out of the cache.
            bStored = StoreDemoTiles(vTiles) && bStored;
        };
        std::shared_ptr<IOmbrixStorage> spGeometry;
        std::vector<std::shared_ptr<IOmbrixTile>> vTiles =
            m_pTilesProvider->GetChangedTiles([&](std::vector<std::shared_ptr<IOmbrixTile>>&& vSlice) {
                // Caught within the callback, so that no exception passes through the provider in
                // the middle of its coding. Cells stored but not yet taken stay owed and can go
                // with a later write.
                try {
                    store(vSlice);
                    if (!spGeometry) {
                        // Asked for after the store step, which settles a changed grid first. The
                        // bytes are made once per update and shared by all takers.
                        spGeometry = Geometry(m_pTilesProvider->GetDesktopInfo());
                    }
                    std::size_t nEnd = 0;
                    for (const std::shared_ptr<IOmbrixTile>& spTile : vSlice) {
                        if (spTile) {
                            // One past the slice's last cell, counted row by row: with 30 columns,
                            // row 2 and column 5 give 2 * 30 + 5 + 1 = 66, so cells 0 to 65 may
                            // go. The casts keep rows and columns within 0 to 255.
                            nEnd = std::max<std::size_t>(
                                nEnd, std::size_t(static_cast<std::uint8_t>(spTile->GetGridRow())) *
                                              m_tileCache.Columns() +
                                          static_cast<std::uint8_t>(spTile->GetGridCol()) + 1);
                        }
                    }
                    for (const std::shared_ptr<COmbrixTransportObject>& spViewer : takers) {
                        SendUpdateTo(spViewer, spGeometry, nullptr, nullptr, nEnd);
                    }
                }
                OMBRIX_CATCH_ALL()
            });
        store(vTiles);
        if (!bStored) {
            // The tiles that were stored go with the next update.
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendDemoUpdate - failed to send demo tiles.");
            return false;
        }
        if (!spGeometry) {
            spGeometry = Geometry(m_pTilesProvider->GetDesktopInfo());
        }
        const std::shared_ptr<IOmbrixStorage> spCursor = CursorPosition();
        if (!spCursor) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendDemoUpdate - failed to send cursor position.");
        }
        const std::shared_ptr<IOmbrixStorage> spFrameEnd =
            Serialize(COmbrixMessageFactory::Create(ombrix::msg::DemoFrameEnd));
        if (!spFrameEnd) {
            OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendDemoUpdate - failed to send demo frame end.");
        }
        // A missing piece makes the result false but holds nothing back: SendUpdateTo leaves out
        // what is null, and the takers still get their tiles.
        bool bResult = spGeometry && spCursor && spFrameEnd;
        for (const std::shared_ptr<COmbrixTransportObject>& spViewer : takers) {
            // The send stands before the && so that a failure with one viewer does not skip those
            // after it.
            bResult = SendUpdateTo(spViewer, spGeometry, spCursor, spFrameEnd) && bResult;
        }
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// A busy viewer misses this update but loses nothing: its cells stay owed in the cache, which
// keeps just the newest bytes of each. It later gets the latest state rather than a backlog.
COmbrixDemoSenderEngine::Viewers COmbrixDemoSenderEngine::ViewersThatCanTakeAnUpdate(const Viewers& viewers)
{
    Viewers takers;
    for (const std::shared_ptr<COmbrixTransportObject>& spViewer : viewers) {
        if (spViewer->CanTakeUpdate()) {
            takers.push_back(spViewer);
        } else if (spViewer->IsPeerGone()) {
            m_bTrimPending = true;
        }
    }
    return takers;
}

// Builds one write from the geometry if owed, the owed cells before nEnd, the pointer and the
// frame end, in that order. The last two are null for a slice that is not the last. With no piece
// at all nothing is sent, which counts as success.
bool COmbrixDemoSenderEngine::SendUpdateTo(const std::shared_ptr<COmbrixTransportObject>& spViewer,
                                           const std::shared_ptr<IOmbrixStorage>& spGeometry,
                                           const std::shared_ptr<IOmbrixStorage>& spCursor,
                                           const std::shared_ptr<IOmbrixStorage>& spFrameEnd, std::size_t nEnd)
{
    CTileCache::Update update = m_tileCache.Take(spViewer, nEnd);
    std::vector<std::shared_ptr<IOmbrixStorage>> vPieces;
    vPieces.reserve(update.vCells.size() + 3);
    if (update.bGeometry && spGeometry) {
        vPieces.push_back(spGeometry);
    }
    for (const std::shared_ptr<IOmbrixStorage>& spTile : update.vCells) {
        vPieces.push_back(spTile);
    }
    for (const std::shared_ptr<IOmbrixStorage>& spPiece : {spCursor, spFrameEnd}) {
        if (spPiece) {
            vPieces.push_back(spPiece);
        }
    }
    if (vPieces.empty()) {
        return true;
    }
    // The update goes as one write, its messages' bytes one after the other
    // as ever: the viewer reads it in one go rather than a message at a time.
    const std::shared_ptr<IOmbrixStorage> spUpdate = Join(vPieces);
    if (!spUpdate) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendUpdateTo - no memory for an update.");
        return false;
    }
    // A viewer that went away by this very send is removed with its error;
    // the others go on.
    return spViewer->IsPeerGone() || spViewer->SendSerialized(spUpdate) || spViewer->IsPeerGone();
}

// A single piece is returned as it is, without a copy, so the result may be storage that other
// viewers share and must not be written to. Several pieces are measured first and then copied into
// one block that is grown once.
std::shared_ptr<IOmbrixStorage> COmbrixDemoSenderEngine::Join(const std::vector<std::shared_ptr<IOmbrixStorage>>& vPieces)
{
    if (vPieces.size() == 1) {
        return vPieces.front();
    }
    std::vector<std::pair<const std::uint8_t*, std::uint32_t>> vBytes(vPieces.size());
    // Summed in 64 bits, so that a total too large for a storage is seen and refused below: two
    // pieces of 3 GB add up to 6 GB instead of wrapping to a small number.
    std::uint64_t nTotal = 0;
    for (std::size_t i = 0; i < vPieces.size(); ++i) {
        if (!ombrix::sockets::GetStorageBytes(vPieces[i], vBytes[i].first, vBytes[i].second)) {
            return nullptr;
        }
        nTotal += vBytes[i].second;
    }
    auto spJoined = std::make_shared<COmbrixMemStorage>(COmbrixMemStorage::kSendGrowStep);
    if (nTotal > UINT32_MAX || !spJoined->Grow(static_cast<std::uint32_t>(std::max<std::uint64_t>(nTotal, 1)))) {
        return nullptr;
    }
    for (const auto& [pData, nSize] : vBytes) {
        if (!spJoined->WriteBuffer(pData, nSize)) {
            return nullptr;
        }
    }
    return spJoined;
}

std::shared_ptr<IOmbrixStorage> COmbrixDemoSenderEngine::Geometry(const DesktopInfo& info)
{
    auto spActivate = Make<COmbrixMessageDemoActivate>(ombrix::msg::DemoActivate);
    if (!spActivate) {
        return nullptr;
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
    return Serialize(spActivate);
}

// Tries every viewer, whatever happened to the one before. A viewer found gone before or after its
// send is no failure; a send that fails while the peer is still there is one.
bool COmbrixDemoSenderEngine::SendDemoActivate(const DesktopInfo& info, const Viewers& viewers)
{
    try {
        const std::shared_ptr<IOmbrixStorage> spGeometry = Geometry(info);
        if (!spGeometry) {
            return false;
        }
        bool bResult = true;
        for (const std::shared_ptr<COmbrixTransportObject>& spViewer : viewers) {
            if (!spViewer->IsPeerGone() && !spViewer->SendSerialized(spGeometry) && !spViewer->IsPeerGone()) {
                bResult = false;
            }
        }
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixDemoSenderEngine::StoreDemoTiles(const std::vector<std::shared_ptr<IOmbrixTile>>& vTiles)
{
    try {
        bool bResult = true;
        for (const std::shared_ptr<IOmbrixTile>& spTile : vTiles) {
            auto spMessage = Make<COmbrixMessageDemoTile>(ombrix::msg::DemoTile);
            if (!spMessage) {
                return false;
            }
            // The provider's tile itself: its JPEG bytes are copied once, into
            // the bytes every viewer is sent.
            spMessage->m_spTile = spTile;
            // A null tile leaves no bytes, and the test of the bytes below comes before the tile
            // is used. Such a tile spoils the result while the others are still stored.
            std::shared_ptr<IOmbrixStorage> spBytes = spTile ? Serialize(spMessage) : nullptr;
            // One tile that fails leaves the update failed, whatever follows.
            bResult = spBytes &&
                      m_tileCache.Store(static_cast<std::uint8_t>(spTile->GetGridRow()),
                                        static_cast<std::uint8_t>(spTile->GetGridCol()), std::move(spBytes)) &&
                      bResult;
        }
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Null means the position could not be read or put into a message; the update then goes out
// without a pointer.
std::shared_ptr<IOmbrixStorage> COmbrixDemoSenderEngine::CursorPosition()
{
    try {
        std::int32_t nX = 0;
        std::int32_t nY = 0;
        if (!GetCursorPosition(nX, nY)) {
            return nullptr;
        }
        // The viewers place it on the picture, whose monitors stand side by
        // side from its origin, not where they stand on the desktop.
        if (m_pTilesProvider) {
            m_pTilesProvider->MapToPicture(nX, nY);
        }
        auto spMove = Make<COmbrixMessageDemoMoveCursor>(ombrix::msg::DemoMoveCursor);
        if (!spMove) {
            return nullptr;
        }
        spMove->m_nXPosition = static_cast<std::int16_t>(nX);
        spMove->m_nYPosition = static_cast<std::int16_t>(nY);
        return Serialize(spMove);
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

// Null goes in and comes out as null, so a caller can pass on what the factory returned without a
// check of its own. The bytes do not depend on a viewer, which lets one storage be sent to many.
std::shared_ptr<IOmbrixStorage> COmbrixDemoSenderEngine::Serialize(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    if (!spMessage) {
        return nullptr;
    }
    auto spStorage = std::make_shared<COmbrixMemStorage>(COmbrixMemStorage::kSendGrowStep);
    std::uint32_t nBytes = 0;
    if (!spMessage->Serialize(*spStorage) || !spStorage->GetSize(nBytes)) {
        OMBRIX_LOG(3, "COmbrixDemoSenderEngine::SendToViewers - failed to save " << spMessage->GetClassName() << ".");
        return nullptr;
    }
    return spStorage;
}

}  // namespace ombrix::engines

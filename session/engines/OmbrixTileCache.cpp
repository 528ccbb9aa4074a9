/*
 * Keeps the newest coded bytes of each grid cell and, for each peer, which cells it is still owed.
 * Store marks a cell as owed to all known peers, and Take hands one peer its owed cells in row
 * order and clears their marks. A slow peer thus gets a cell that changed often once, with its
 * latest bytes. There is no lock here, so calls must not overlap.
 */
#include "session/engines/CTileCache.h"

#include <algorithm>

namespace ombrix::engines {

void CTileCache::Reset(std::uint32_t nColumns, std::uint32_t nRows)
{
    m_nColumns = nColumns;
    m_nRows = nRows;
    m_vCells.assign(std::size_t(nColumns) * nRows, nullptr);
    for (CPeerState& state : m_vPeers) {
        state.bGeometry = true;
        OweAll(state);
    }
}

bool CTileCache::Store(std::uint32_t nRow, std::uint32_t nCol, Bytes spBytes)
{
    if (nRow >= m_nRows || nCol >= m_nColumns || !spBytes) {
        return false;
    }
    const std::size_t nCell = std::size_t(nRow) * m_nColumns + nCol;
    m_vCells[nCell] = std::move(spBytes);
    for (CPeerState& state : m_vPeers) {
        // A cell is counted once however often it is stored: nOwed must match the marks in vOwed,
        // because Take stops looking when it reaches zero.
        if (state.vOwed[nCell] == 0) {
            state.vOwed[nCell] = 1;
            ++state.nOwed;
        }
    }
    return true;
}

void CTileCache::KeepPeers(const std::vector<Peer>& vPeers)
{
    m_vPeers.erase(std::remove_if(m_vPeers.begin(), m_vPeers.end(),
                                  [&](const CPeerState& state) {
                                      return std::find(vPeers.begin(), vPeers.end(), state.spPeer) == vPeers.end();
                                  }),
                   m_vPeers.end());
    for (const Peer& spPeer : vPeers) {
        if (spPeer && !Find(spPeer)) {
            CPeerState state;
            state.spPeer = spPeer;
            // Also gives vOwed the grid's size, on which Store relies when it indexes it.
            OweAll(state);
            m_vPeers.push_back(std::move(state));
        }
    }
}

void CTileCache::ResendAll()
{
    for (CPeerState& state : m_vPeers) {
        OweAll(state);
    }
}

CTileCache::Update CTileCache::Take(const Peer& spPeer, std::size_t nEnd)
{
    Update update;
    CPeerState* pState = Find(spPeer);
    if (pState == nullptr) {
        return update;
    }
    update.bGeometry = pState->bGeometry;
    pState->bGeometry = false;
    update.vCells.reserve(pState->nOwed);
    // With 510 cells and an nEnd of 66, cells 0 to 65 are handed out and the rest stay owed.
    nEnd = std::min(nEnd, pState->vOwed.size());
    for (std::size_t nCell = 0; pState->nOwed != 0 && nCell < nEnd; ++nCell) {
        if (pState->vOwed[nCell] == 0) {
            continue;
        }
        pState->vOwed[nCell] = 0;
        --pState->nOwed;
        // A cell never coded yet (its coding failed) has nothing to send.
        if (m_vCells[nCell]) {
            update.vCells.push_back(m_vCells[nCell]);
        }
    }
    return update;
}

std::size_t CTileCache::Owed(const Peer& spPeer) const
{
    const auto it = std::find_if(m_vPeers.begin(), m_vPeers.end(),
                                 [&](const CPeerState& state) { return state.spPeer == spPeer; });
    return it == m_vPeers.end() ? 0 : it->nOwed;
}

CTileCache::CPeerState* CTileCache::Find(const Peer& spPeer)
{
    const auto it = std::find_if(m_vPeers.begin(), m_vPeers.end(),
                                 [&](const CPeerState& state) { return state.spPeer == spPeer; });
    return it == m_vPeers.end() ? nullptr : &*it;
}

void CTileCache::OweAll(CPeerState& state) const
{
    state.vOwed.assign(m_vCells.size(), 1);
    state.nOwed = m_vCells.size();
}

}  // namespace ombrix::engines

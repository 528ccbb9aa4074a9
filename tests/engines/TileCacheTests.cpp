// What the tile cache owes each peer: the cells changed since it was last
// sent them, each once and as it is now, the geometry after a new grid, and
// nothing for a peer that is no longer kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>

#include "session/messages/COmbrixMemStorage.h"
#include "session/engines/CTileCache.h"

using ombrix::engines::CTileCache;

using ombrix::messages::IOmbrixStorage;
using ombrix::messages::COmbrixMemStorage;

namespace {

// Cells are told apart by a number each, kept beside its bytes.
std::map<const IOmbrixStorage*, std::uint32_t>& Numbers()
{
    static std::map<const IOmbrixStorage*, std::uint32_t> numbers;
    return numbers;
}

CTileCache::Bytes Cell(std::uint32_t nValue)
{
    auto spBytes = std::make_shared<COmbrixMemStorage>();
    Numbers()[spBytes.get()] = nValue;
    return spBytes;
}

std::vector<std::uint32_t> Values(const std::vector<CTileCache::Bytes>& vCells)
{
    std::vector<std::uint32_t> vValues;
    for (const CTileCache::Bytes& spBytes : vCells) {
        vValues.push_back(Numbers().at(spBytes.get()));
    }
    return vValues;
}

// A 3 x 2 grid whose cell (r, c) holds 10 r + c, and two peers kept.
class TileCacheWithTwoPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cache.Reset(3, 2);
        m_cache.KeepPeers({m_a, m_b});
        for (std::uint32_t r = 0; r < 2; ++r) {
            for (std::uint32_t c = 0; c < 3; ++c) {
                ASSERT_TRUE(m_cache.Store(r, c, Cell(10 * r + c)));
            }
        }
    }
    CTileCache m_cache;
    CTileCache::Peer m_a = std::make_shared<int>(1);
    CTileCache::Peer m_b = std::make_shared<int>(2);
};

TEST_F(TileCacheWithTwoPeers, EachPeerIsOwedWhatChangedSinceItLastTookInRowOrder)
{
    CTileCache::Update update = m_cache.Take(m_a);
    EXPECT_TRUE(update.bGeometry);
    EXPECT_EQ(Values(update.vCells), (std::vector<std::uint32_t>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(m_cache.Owed(m_a), 0u);

    // B takes nothing for a while: a cell that changes three times is owed
    // once, as it is last.
    m_cache.Store(1, 2, Cell(112));
    m_cache.Store(0, 1, Cell(101));
    m_cache.Store(1, 2, Cell(212));
    update = m_cache.Take(m_a);
    EXPECT_FALSE(update.bGeometry);
    EXPECT_EQ(Values(update.vCells), (std::vector<std::uint32_t>{101, 212}));
    EXPECT_EQ(m_cache.Owed(m_b), 6u);
    EXPECT_EQ(Values(m_cache.Take(m_b).vCells), (std::vector<std::uint32_t>{0, 101, 2, 10, 11, 212}));
    EXPECT_TRUE(m_cache.Take(m_b).vCells.empty());
}

// An update sent in parts as its cells are stored: a part takes the geometry
// and the cells before its end only, so a cell stored later goes once, as it
// is then, and the parts together are the update a single take gives.
TEST_F(TileCacheWithTwoPeers, APartTakesTheCellsBeforeItsEndAndLeavesTheRestOwed)
{
    m_cache.Take(m_a);
    m_cache.ResendAll();  // B too owes everything, as stored first
    const struct Case {
        int nStoredRow, nStoredCol;  // a cell stored before the part (-1: none)
        std::uint32_t nStored;
        std::size_t nEnd;
        bool bGeometry;
        std::vector<std::uint32_t> cells;
    } parts[] = {
        {0, 0, 100, 0, true, {}},                 // the geometry alone
        {-1, 0, 0, 2, false, {100, 1}},           // (0, 1) as it was
        {1, 0, 110, 4, false, {2, 110}},          // (0, 2) unchanged
        {-1, 0, 0, 4, false, {}},                 // nothing new before the end
        {1, 2, 112, SIZE_MAX, false, {11, 112}},  // the rest
    };
    for (const Case& part : parts) {
        SCOPED_TRACE(part.nEnd);
        if (part.nStoredRow >= 0) {
            ASSERT_TRUE(m_cache.Store(static_cast<std::uint32_t>(part.nStoredRow),
                                      static_cast<std::uint32_t>(part.nStoredCol), Cell(part.nStored)));
        }
        const CTileCache::Update update = m_cache.Take(m_b, part.nEnd);
        EXPECT_EQ(update.bGeometry, part.bGeometry);
        EXPECT_EQ(Values(update.vCells), part.cells);
    }
    EXPECT_EQ(m_cache.Owed(m_b), 0u);
    EXPECT_EQ(Values(m_cache.Take(m_a).vCells), (std::vector<std::uint32_t>{100, 1, 2, 110, 11, 112}))
        << "a whole take still gives every cell owed";
}

TEST_F(TileCacheWithTwoPeers, NewGridsNewPeersAndResendsOweEverything)
{
    m_cache.Take(m_a);
    m_cache.Take(m_b);
    const struct Case {
        const char* what;
        std::function<void(CTileCache&)> act;
        bool bGeometry;
        std::vector<std::uint32_t> owedToA;
    } cases[] = {
        {"resend all", [](CTileCache& cache) { cache.ResendAll(); }, false, {0, 1, 2, 10, 11, 12}},
        // The new grid's cells are not coded yet: only the geometry is owed
        // until they are.
        {"new grid", [](CTileCache& cache) { cache.Reset(1, 1); }, true, {}},
        {"new grid, then a cell",
         [](CTileCache& cache) {
             cache.Reset(1, 1);
             cache.Store(0, 0, Cell(7));
         },
         true,
         {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(m_cache);
        const CTileCache::Update update = m_cache.Take(m_a);
        EXPECT_EQ(update.bGeometry, c.bGeometry);
        EXPECT_EQ(Values(update.vCells), c.owedToA);
        SetUp();
        m_cache.Take(m_a);
        m_cache.Take(m_b);
    }
}

TEST_F(TileCacheWithTwoPeers, APeerNotKeptIsForgottenAndANewOneStartsWithEverything)
{
    m_cache.Take(m_a);
    m_cache.Take(m_b);
    CTileCache::Peer c = std::make_shared<int>(3);
    std::weak_ptr<const void> wpB = m_b;
    m_cache.KeepPeers({m_a, c});
    m_b.reset();
    EXPECT_TRUE(wpB.expired()) << "the cache lets a peer it forgot go";
    EXPECT_EQ(m_cache.Owed(c), 6u);
    const CTileCache::Update update = m_cache.Take(c);
    EXPECT_TRUE(update.bGeometry);
    EXPECT_EQ(update.vCells.size(), 6u);
    EXPECT_EQ(m_cache.Owed(m_a), 0u) << "a peer kept keeps its set";
    EXPECT_TRUE(m_cache.Take(std::make_shared<int>(4)).vCells.empty()) << "nothing for a peer not kept";
}

TEST(TileCache, ACellOutsideTheGridOrWithoutBytesIsRefused)
{
    CTileCache cache;
    cache.Reset(2, 2);
    EXPECT_FALSE(cache.Store(2, 0, Cell(1)));
    EXPECT_FALSE(cache.Store(0, 2, Cell(1)));
    EXPECT_FALSE(cache.Store(0, 0, nullptr));
    EXPECT_TRUE(cache.Store(1, 1, Cell(1)));
}

}  // namespace

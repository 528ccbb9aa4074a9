// What a frame says changed: parts kept few by merging those that make one
// rectangle, cut to a part of the picture, and carried over when a newer
// frame takes the place of one nobody saw.
#include <gtest/gtest.h>

#include <vector>

#include "session/messages/OmbrixChangedFrame.h"

using ombrix::messages::COmbrixFrameChanges;
using ombrix::messages::OmbrixChangedFrame;

using ombrix::Rect;

namespace {

std::vector<Rect> PartsOf(const std::vector<Rect>& added)
{
    COmbrixFrameChanges changes;
    for (const Rect& part : added) {
        changes.Add(part);
    }
    return changes.Parts();
}

TEST(FrameChanges, PartsThatMakeOneRectangleBecomeOne)
{
    const struct Case {
        const char* what;
        std::vector<Rect> added;
        std::vector<Rect> parts;
    } cases[] = {
        {"nothing", {}, {}},
        {"an empty part", {{5, 5, 5, 9}}, {}},
        {"a row of tiles", {{0, 0, 64, 64}, {64, 0, 128, 64}, {128, 0, 150, 64}}, {{0, 0, 150, 64}}},
        {"two rows of tiles, row by row",
         {{0, 0, 64, 64}, {64, 0, 128, 64}, {0, 64, 64, 128}, {64, 64, 128, 128}},
         {{0, 0, 128, 128}}},
        {"a column", {{64, 0, 128, 64}, {64, 64, 128, 128}}, {{64, 0, 128, 128}}},
        {"the same part twice", {{0, 0, 64, 64}, {0, 0, 64, 64}}, {{0, 0, 64, 64}}},
        {"a part inside another", {{0, 0, 128, 128}, {64, 0, 128, 64}}, {{0, 0, 128, 128}}},
        {"one around an earlier", {{64, 0, 128, 64}, {0, 0, 128, 128}}, {{0, 0, 128, 128}}},
        {"apart", {{0, 0, 64, 64}, {128, 128, 192, 192}}, {{0, 0, 64, 64}, {128, 128, 192, 192}}},
        {"rows of other widths stay apart", {{0, 0, 128, 64}, {0, 64, 64, 128}}, {{0, 0, 128, 64}, {0, 64, 64, 128}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PartsOf(c.added), c.parts) << c.what;
    }
}

TEST(FrameChanges, PastTheLimitThePartsBecomeTheRectangleAroundThem)
{
    std::vector<Rect> added;
    for (std::size_t i = 0; i <= COmbrixFrameChanges::kMaxParts; ++i) {
        const int at = static_cast<int>(i) * 100;
        added.push_back(Rect{at, at, at + 10, at + 10});
    }
    const std::vector<Rect> few(added.begin(), added.end() - 1);
    EXPECT_EQ(PartsOf(few).size(), COmbrixFrameChanges::kMaxParts);
    const int last = static_cast<int>(COmbrixFrameChanges::kMaxParts) * 100;
    EXPECT_EQ(PartsOf(added), (std::vector<Rect>{{0, 0, last + 10, last + 10}}));
}

TEST(FrameChanges, WithinAPartTheyAreCutAndMoved)
{
    COmbrixFrameChanges changes;
    changes.Add(Rect{0, 0, 64, 64});
    changes.Add(Rect{100, 100, 200, 120});
    changes.Add(Rect{300, 0, 310, 10});
    const COmbrixFrameChanges within = changes.Within(Rect{50, 50, 250, 250});
    EXPECT_EQ(within.Parts(), (std::vector<Rect>{{0, 0, 14, 14}, {50, 50, 150, 70}}));
    COmbrixFrameChanges all;
    all.AddAll();
    all.Add(Rect{0, 0, 1, 1});
    EXPECT_TRUE(all.Within(Rect{0, 0, 5, 5}).IsAll());
    EXPECT_TRUE(all.Parts().empty());
}

// Frames count up; a frame that takes the place of the one before it, which
// nobody saw, holds both changes against the older one's base. A frame that
// does not follow it, or follows nothing, is left as it is.
TEST(ChangedFrame, ANewerFrameTakesOverTheChangesOfOneNobodySaw)
{
    auto frame = [](std::uint64_t base, std::vector<Rect> parts) {
        auto f = std::make_unique<OmbrixChangedFrame>();
        COmbrixFrameChanges changes;
        for (const Rect& part : parts) {
            changes.Add(part);
        }
        f->SetChanges(base, changes);
        return f;
    };
    const auto first = frame(0, {});
    EXPECT_TRUE(first->GetChanges().IsAll()) << "without a base everything changed";
    const auto second = frame(first->GetSerial(), {{0, 0, 64, 64}});
    EXPECT_GT(second->GetSerial(), first->GetSerial());
    auto third = frame(second->GetSerial(), {{64, 0, 128, 64}});
    third->Absorb(*second);
    EXPECT_EQ(third->GetBase(), first->GetSerial());
    EXPECT_EQ(third->GetChanges().Parts(), (std::vector<Rect>{{0, 0, 128, 64}}));

    auto unrelated = frame(first->GetSerial(), {{0, 0, 8, 8}});
    unrelated->Absorb(*third);
    EXPECT_EQ(unrelated->GetBase(), first->GetSerial());
    EXPECT_EQ(unrelated->GetChanges().Parts(), (std::vector<Rect>{{0, 0, 8, 8}}));

    auto afterTheFirst = frame(first->GetSerial(), {{0, 0, 8, 8}});
    afterTheFirst->Absorb(*first);
    EXPECT_EQ(afterTheFirst->GetBase(), 0u);
    EXPECT_TRUE(afterTheFirst->GetChanges().IsAll()) << "it took over the first's everything";
}

TEST(ChangedFrame, TheReceiptGoesWhenReceivedOrWithTheFrame)
{
    auto receipt = std::make_shared<int>(0);
    std::weak_ptr<int> watch = receipt;
    auto frame = std::make_unique<OmbrixChangedFrame>();
    frame->SetReceipt(std::move(receipt));
    EXPECT_FALSE(watch.expired());
    frame->Received();
    EXPECT_TRUE(watch.expired());

    receipt = std::make_shared<int>(0);
    watch = receipt;
    frame->SetReceipt(std::move(receipt));
    frame.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace

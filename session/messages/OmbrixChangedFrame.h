#pragma once
// A frame of a stream of pictures (the teacher's desktop during a demo) that
// says which parts changed since an earlier frame of the stream, so that
// whoever shows it puts only those on the screen: a 1 % change costs a 1 %
// put. Frames are numbered across the process from 1; the changes hold
// against the frame numbered GetBase(); base 0 means everything changed, and
// a frame changed everywhere has base 0.
// A shower whose last frame shown is not the base shows the whole frame.
//
// A frame handed on one at a time may carry a receipt: the hand-over learns
// that the next may follow when the taker calls Received, or when the frame
// goes, whichever comes first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "session/messages/OmbrixImage.h"
#include "platform/graphics/OmbrixGeometry.h"

namespace ombrix::messages {

// The parts of a picture that changed, kept few: parts of one band of rows
// or one band of columns that touch become one, a part inside another goes,
// and past kMaxParts they all become the rectangle around them.
class COmbrixFrameChanges {
public:
    static constexpr std::size_t kMaxParts = 16;

    // An empty part changes nothing.
    void Add(const ombrix::Rect& part);
    void Add(const COmbrixFrameChanges& other);
    void AddAll();
    void Clear();
    bool IsAll() const { return m_bAll; }
    bool IsEmpty() const { return !m_bAll && m_vParts.empty(); }
    // Empty while IsAll.
    const std::vector<ombrix::Rect>& Parts() const { return m_vParts; }
    // What lies within area, moved so that area's corner is the origin.
    COmbrixFrameChanges Within(const ombrix::Rect& area) const;

private:
    bool m_bAll = false;
    std::vector<ombrix::Rect> m_vParts;
};

class OmbrixChangedFrame : public OmbrixImage {
public:
    // Numbered at once; changed everywhere until SetChanges.
    OmbrixChangedFrame();

    std::uint64_t GetSerial() const { return m_nSerial; }
    std::uint64_t GetBase() const { return m_nBase; }
    const COmbrixFrameChanges& GetChanges() const { return m_changes; }
    void SetChanges(std::uint64_t nBase, COmbrixFrameChanges changes);
    // This frame takes the place of older, the frame of the same stream
    // before it, that nobody was shown: it then also holds older's changes,
    // against older's base. A frame that does not follow older is left as
    // it is (its base tells the shower that frames went missing).
    void Absorb(const OmbrixChangedFrame& older);

    void SetReceipt(std::shared_ptr<void> spReceipt) { m_spReceipt = std::move(spReceipt); }
    void Received() { m_spReceipt.reset(); }

private:
    std::uint64_t m_nSerial;
    std::uint64_t m_nBase = 0;
    COmbrixFrameChanges m_changes;
    std::shared_ptr<void> m_spReceipt;
};

}  // namespace ombrix::messages

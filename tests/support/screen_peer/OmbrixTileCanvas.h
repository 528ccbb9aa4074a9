#pragma once
// The teacher's side of the tile stream, written apart from the pupil's
// joiner: a canvas sized by the geometry message, each tile decoded and
// placed at its grid cell, the visible part cut out by the clip rectangle.
#include "tests/support/screen_peer/OmbrixScreenJpeg.h"
#include "tests/support/screen_peer/OmbrixScreenWire.h"

namespace ombrix::test::screen {

class CTileCanvas {
public:
    // A zero canvas of the source desktop size; false for an empty size or a
    // depth other than 32.
    bool Activate(const CActivate& geometry);
    // The demo stream's geometry: a canvas of the desktop's size, whose
    // tiles at the right and bottom edges are cut.
    bool Activate(const CDemoActivate& geometry);
    // Decodes the tile and places it at (column x its width, row x its
    // height), cut at the canvas edges; false when it does not decode, is not
    // the announced size or lies outside the canvas.
    bool Paste(const CTileUpdate& tile);
    // The clip rectangle's part of the canvas; the whole canvas for an empty
    // rectangle.
    CPixels Frame() const;
    bool IsActive() const { return m_canvas.nWidth > 0; }

private:
    CActivate m_geometry;
    CPixels m_canvas;
};

}  // namespace ombrix::test::screen

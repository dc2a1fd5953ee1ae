// Where the guest screen's columns layout puts each of its parts, for a canvas of any size:
// the header across the top (logo, game, caption), the revealed title's box and the played
// titles' columns under it, and at the right the pattern and the join code. Everything is
// measured in a unit that is one pixel of a 1920 × 1080 screen, so the layout keeps its
// proportions from 1280 × 720 to 3840 × 2160, and no part ever lies over another.
#pragma once

#include <QRectF>

namespace tunelot {

struct ColumnsGeometry
{
    double unit = 1; // px for a pixel of 1920 × 1080
    QRectF header; // the band across the top
    QRectF logo; // a square at the header's left
    QRectF game_name; // beside the logo
    QRectF caption; // at the header's right, above the panel
    QRectF main; // left of the panel, under the header: the reveal and the titles
    QRectF reveal; // the revealed title's box, at the top of main
    QRectF titles; // the played titles' columns, under the reveal
    QRectF panel; // the right column
    QRectF pattern_name;
    QRectF pattern_grid; // a square
    QRectF stage_lines; // under it, in a round of stages or prizes: the stage's lines
    QRectF scan_text; // "SCAN TO PLAY"
    QRectF qr; // a square: the phones' join code, else the QR picture
    QRectF join_text; // the short join address
};

// `stage_lines`: the panel makes room for the stage's lines under a smaller picture.
ColumnsGeometry columns_geometry(int width, int height, bool stage_lines = false);

} // namespace tunelot

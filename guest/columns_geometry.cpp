// The parts of the columns layout, in proportion to the canvas.
#include "guest/columns_geometry.h"

#include <algorithm>

namespace tunelot {

// Turns a canvas size into the rectangle of each part by plain arithmetic, without shared state.
// One scale factor is taken first; the header and the right panel are then measured from the
// canvas's edges, and the left side gets what remains. Later rectangles start from the edges of
// earlier ones, so the order of the assignments matters.
ColumnsGeometry columns_geometry(int width, int height, bool stage_lines)
{
    ColumnsGeometry g;
    // A width or height of 0 counts as 1, which keeps the unit above zero.
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    // The tighter side sets the scale: 1280 × 1024 gives min(0.667, 0.948) = 0.667, and the spare
    // height goes to the titles and the panel.
    const double u = std::min(w / 1920.0, h / 1080.0);
    g.unit = u;
    const double margin = 24 * u;

    g.header = QRectF(0, 0, w, 132 * u);
    g.logo = QRectF(margin, 16 * u, 100 * u, 100 * u);
    const double panel_w = 440 * u;
    const double panel_left = w - margin - panel_w;
    g.panel = QRectF(panel_left, g.header.bottom() + margin, panel_w,
        std::max(0.0, h - g.header.bottom() - 2 * margin));
    g.caption = QRectF(panel_left, 16 * u, panel_w, 100 * u);
    const double name_left = g.logo.right() + margin;
    g.game_name
        = QRectF(name_left, 16 * u, std::max(0.0, panel_left - margin - name_left), 100 * u);

    g.main
        = QRectF(margin, g.panel.top(), std::max(0.0, panel_left - 2 * margin), g.panel.height());
    g.reveal
        = QRectF(g.main.left(), g.main.top(), g.main.width(), std::min(200 * u, g.main.height()));
    const double titles_top = g.reveal.bottom() + margin;
    g.titles = QRectF(
        g.main.left(), titles_top, g.main.width(), std::max(0.0, g.main.bottom() - titles_top));

    // The panel from the top: the pattern's name and picture; from the bottom: the join
    // address, the code above it and "SCAN TO PLAY" above that.
    g.pattern_name = QRectF(g.panel.left(), g.panel.top(), panel_w, 100 * u);
    // At 1920 × 1080 the grid ends at 568 and the scan text begins at 620; with stage lines the
    // grid ends at 448, which leaves them 460 to 608.
    const double grid = std::min(panel_w, (stage_lines ? 180 : 300) * u);
    g.pattern_grid = QRectF(
        g.panel.left() + (panel_w - grid) / 2, g.pattern_name.bottom() + 12 * u, grid, grid);
    g.join_text = QRectF(g.panel.left(), g.panel.bottom() - 44 * u, panel_w, 44 * u);
    const double code = std::min(panel_w, 320 * u);
    g.qr = QRectF(
        g.panel.left() + (panel_w - code) / 2, g.join_text.top() - 8 * u - code, code, code);
    g.scan_text = QRectF(g.panel.left(), g.qr.top() - 8 * u - 56 * u, panel_w, 56 * u);
    if (stage_lines) {
        const double top = g.pattern_grid.bottom() + 12 * u;
        g.stage_lines
            = QRectF(g.panel.left(), top, panel_w, std::max(0.0, g.scan_text.top() - 12 * u - top));
    }
    return g;
}

} // namespace tunelot

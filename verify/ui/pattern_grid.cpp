/*
 * Draws a pattern as a five by five grid of cells and, when editable, turns clicks into a new
 * drawing. Pictures and drawings alike go through show_picture(), which resets the frame and
 * decides whether the timer runs. Painting and clicks both start from shown(), the mask of the
 * current frame.
 */
#include "verify/ui/pattern_grid.h"

#include "common/brand.h"
#include "verify/drawn_pattern.h"

#include <QMouseEvent>
#include <QPainter>

namespace tunelot {

namespace {

constexpr int GAP = 2;
constexpr int STEP_MS = 1000;

} // namespace

PatternGrid::PatternGrid(int cell_px, bool editable, QWidget* parent)
    : QWidget(parent)
    , cell_px_(cell_px)
    , editable_(editable)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    picture_.frames = { 0 };
    if (editable_) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Pattern grid: click the cells of the pattern"));
    }
    step_.setInterval(STEP_MS);
    connect(&step_, &QTimer::timeout, this, [this] {
        // The lower bound of 1 keeps the remainder from dividing by zero.
        frame_ = (frame_ + 1) % std::max<size_t>(picture_.frames.size(), 1);
        update();
    });
}

void PatternGrid::show_picture(const PatternPicture& picture)
{
    // Showing the same picture again must not send a running sequence back to its first frame.
    if (picture == picture_)
        return;
    picture_ = picture;
    if (picture_.frames.empty())
        picture_.frames = { 0 };
    frame_ = 0;
    // The frames of a pattern of several placements shown in turn; one frame stands still.
    if (picture_.frames.size() > 1 && !editable_)
        step_.start();
    else
        step_.stop();
    update();
}

CellMask PatternGrid::shown() const
{
    return picture_.frames.empty() ? 0 : picture_.frames[frame_ % picture_.frames.size()];
}

void PatternGrid::set_drawing(CellMask drawing)
{
    PatternPicture picture;
    // Bits outside the card's cells are dropped.
    picture.frames = { drawing & ALL_CELLS };
    show_picture(picture);
}

QSize PatternGrid::sizeHint() const
{
    // Five cells with four gaps between them: 44-pixel cells give a side of 228.
    const int side = 5 * cell_px_ + 4 * GAP;
    return { side, side };
}

QPoint PatternGrid::cell_centre(int cell) const
{
    const int step = cell_px_ + GAP;
    return { (cell % 5) * step + cell_px_ / 2, (cell / 5) * step + cell_px_ / 2 };
}

int PatternGrid::cell_at(const QPoint& point) const
{
    const int step = cell_px_ + GAP;
    if (point.x() < 0 || point.y() < 0)
        return -1;
    // With 44-pixel cells the step is 46: x = 100 is column 2, 8 pixels in, while x = 45 falls in
    // the gap after column 0 and gives -1.
    const int c = point.x() / step;
    const int r = point.y() / step;
    if (c > 4 || r > 4 || point.x() % step >= cell_px_ || point.y() % step >= cell_px_)
        return -1;
    return 5 * r + c;
}

void PatternGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const CellMask cells = shown();
    const int step = cell_px_ + GAP;
    for (int i = 0; i < CARD_CELLS; ++i) {
        const QRect square((i % 5) * step, (i / 5) * step, cell_px_, cell_px_);
        const bool filled = (cells & cell_bit(i)) != 0;
        painter.fillRect(square, QColor(filled ? TAVIX_PINK : "#0f172a"));
        if (!filled) {
            painter.setPen(QColor("#64748b"));
            // drawRect() draws its right and bottom edges one pixel beyond the rectangle's size,
            // so it is shrunk to stay inside the cell.
            painter.drawRect(square.adjusted(0, 0, -1, -1));
        }
    }
    // A count of cells anywhere: the number over its example.
    if (picture_.cells_anywhere > 0) {
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(std::max(8, 5 * cell_px_ / 2));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(picture_.cells_anywhere));
    }
}

void PatternGrid::mousePressEvent(QMouseEvent* event)
{
    if (!editable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int cell = cell_at(event->position().toPoint());
    if (cell < 0)
        return;
    const CellMask drawing = drawing_clicked(shown(), cell);
    set_drawing(drawing);
    // Emitted here and not in set_drawing(), so only a click announces a change; a drawing loaded
    // by code stays silent.
    Q_EMIT drawing_changed(drawing);
}

} // namespace tunelot

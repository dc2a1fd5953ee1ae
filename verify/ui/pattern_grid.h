// A pattern's cells on a small 5 × 5 grid: the console's picture of the pattern in play (its
// frames in turn, a second each, as the TV shows them) and the grid the host clicks to draw a
// pattern of their own.
#pragma once

#include "verify/pattern.h"

#include <QTimer>
#include <QWidget>

namespace tunelot {

class PatternGrid final : public QWidget
{
    Q_OBJECT

public:
    // Cells `cell_px` wide; an editable grid fills or empties a cell at each click on it.
    PatternGrid(int cell_px, bool editable, QWidget* parent = nullptr);

    // A picture to show (its frames in turn); for an editable grid the drawing is its first.
    void show_picture(const PatternPicture& picture);
    const PatternPicture& picture() const { return picture_; }
    // The cells shown now.
    CellMask shown() const;

    // The drawing of an editable grid.
    CellMask drawing() const { return shown(); }
    void set_drawing(CellMask drawing);
    // The middle of a cell, in the grid's own coordinates (for a click).
    QPoint cell_centre(int cell) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void drawing_changed(tunelot::CellMask drawing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int cell_at(const QPoint& point) const;

    int cell_px_;
    bool editable_;
    PatternPicture picture_;
    size_t frame_ = 0;
    QTimer step_;
};

} // namespace tunelot

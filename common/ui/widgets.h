// The widget helpers every window of the console builds with: the flat button's look, labels
// and panels in the palette's colours, and placing an item with margins in a row or a column.
// Margins follow one rule: space along a box's flow (above and below an item in a column, left
// and right of one in a row) is layout spacing; space across the flow is a transparent wrapper,
// so the container's own colour shows through it.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tunelot {

// The control window's colours beside the palette: the right panel, the print options and the
// pattern buttons not in play.
inline constexpr char PANEL_BG[] = "#1e293b";
inline constexpr char PRINT_BG[] = "#334155";
inline constexpr char MODE_IDLE_BG[] = "#475569";

// A column of the control window: the widget and the layout its sections fill, top to bottom.
struct Column
{
    QWidget* widget = nullptr;
    QVBoxLayout* layout = nullptr;
};

// Margins around an item, in pixels.
struct Pad
{
    int left = 0, top = 0, right = 0, bottom = 0;
};
inline Pad pad_x(int x)
{
    return { x, 0, x, 0 };
}
inline Pad pad_y(int y)
{
    return { 0, y, 0, y };
}

QFont arial(int points, bool bold);
// The section headings' font: FONT_HEADER (Helvetica 16 bold).
QFont heading_font();

// "QLabel { color: fg; background-color: bg; }"
QString label_style(const QString& fg, const QString& bg);
// A label in fg on bg; `name` is its object name (none when empty).
QLabel* make_label(QWidget* parent, const QString& name, const QString& text, const QFont& font,
    const QString& fg, const QString& bg);

// A container painting its own colour; without a colour it is transparent.
QWidget* make_panel(QWidget* parent, const QString& name, const QString& bg = {});

// A row or a column without margins or spacing of its own.
QHBoxLayout* bare_row(QWidget* row);
QVBoxLayout* bare_column(QWidget* column);

// The widget inside a transparent wrapper with the given margins (the widget itself when there
// are none).
QWidget* padded(QWidget* widget, const Pad& pad);

// Adds widget to a box with its margins: along the box's flow as spacing, across it as a wrapper.
void place(
    QBoxLayout* box, QWidget* widget, const Pad& pad, Qt::Alignment align = {}, int stretch = 0);

// A row of buttons sharing its width equally, `side` pixels left and right of each.
QWidget* button_row(
    QWidget* parent, const QString& name, const QList<QPushButton*>& buttons, int side);

// The flat button of every window: black Arial 12 bold on `bg`, no border and no focus frame,
// never the keyboard focus nor a dialog's default, so that only a click presses it; runs
// `command` when clicked. The caller places it.
QPushButton* create_mac_button(
    QWidget* parent, const QString& text, std::function<void()> command, const QString& bg);

// A flat button with an object name (for the window's style sheets, automation and tests).
QPushButton* named_button(QWidget* parent, const char* name, const QString& text,
    std::function<void()> command, const QString& bg);

// A colour constant of the palette as a colour text.
inline QString from_palette(const char* colour)
{
    return QString::fromLatin1(colour);
}

// Every later change of a flat button's colour goes through set_button_background, so the
// button keeps its flat look; button_background reads it back.
void set_button_background(QPushButton* button, const QString& bg);
QString button_background(const QPushButton* button);
// A flat button's text and colour together (nothing when there is no button).
void show_button(QPushButton* button, const QString& text, const char* bg);

} // namespace tunelot

// The widget helpers every window of the console builds with.
#include "common/ui/widgets.h"

#include "common/brand.h"

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace tunelot {

namespace {

// The rule order matters: a pressed button is also hovered, and of equally specific rules the last
// one wins, so the pressed shade has to come after the hover shade.
QString flat_button_style(const QString& bg)
{
    // The shades scale the colour's brightness: a grey of 200 gives about 224 hovered, 160 pressed
    // and 111 disabled. `bg` must be a form QColor reads too, such as #rrggbb; from one it can't
    // parse, all three shades come out black.
    const QColor base(bg);
    // A button that cannot act now (the next song's "SKIP" with one song left) is dimmed.
    return QStringLiteral("QPushButton { color: black; background-color: %1; border: none; "
                          "outline: none; padding: 7px 12px; }"
                          "QPushButton:hover { background-color: %2; }"
                          "QPushButton:pressed { background-color: %3; }"
                          "QPushButton:disabled { color: #1e293b; background-color: %4; }")
        .arg(bg, base.lighter(112).name(), base.darker(125).name(), base.darker(180).name());
}

} // namespace

QFont arial(int points, bool bold)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(bold);
    return font;
}

QFont heading_font()
{
    QFont font(QString::fromLatin1(FONT_HEADER_FAMILY), FONT_HEADER_SIZE);
    font.setBold(true);
    return font;
}

QString label_style(const QString& fg, const QString& bg)
{
    return QStringLiteral("QLabel { color: %1; background-color: %2; }").arg(fg, bg);
}

QLabel* make_label(QWidget* parent, const QString& name, const QString& text, const QFont& font,
    const QString& fg, const QString& bg)
{
    auto* label = new QLabel(text, parent);
    if (!name.isEmpty())
        label->setObjectName(name);
    label->setFont(font);
    label->setStyleSheet(label_style(fg, bg));
    return label;
}

// With an empty `bg` the panel gets no style sheet and whatever lies behind it shows through.
QWidget* make_panel(QWidget* parent, const QString& name, const QString& bg)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    if (!bg.isEmpty()) {
        // A plain QWidget paints no style sheet background without this attribute. The sheet
        // selects by object name, so the colour stays off child widgets, but renaming the panel
        // later would lose it.
        panel->setAttribute(Qt::WA_StyledBackground, true);
        panel->setStyleSheet(QStringLiteral("QWidget#%1 { background-color: %2; }").arg(name, bg));
    }
    return panel;
}

QHBoxLayout* bare_row(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QVBoxLayout* bare_column(QWidget* column)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Callers must lay out the returned widget, not the one passed in: with any padding it is a
// wrapper, which becomes the widget's parent. Hiding only the inner widget leaves the padding's
// space behind.
QWidget* padded(QWidget* widget, const Pad& pad)
{
    if (pad.left == 0 && pad.top == 0 && pad.right == 0 && pad.bottom == 0)
        return widget;
    auto* wrapper = new QWidget(widget->parentWidget());
    // The layout around it now sees only the wrapper, so the wrapper has to stretch or stay fixed
    // as the widget would.
    wrapper->setSizePolicy(widget->sizePolicy());
    auto* layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(pad.left, pad.top, pad.right, pad.bottom);
    layout->setSpacing(0);
    layout->addWidget(widget);
    return wrapper;
}

// Padding along the box's direction becomes spacing items, and padding across it becomes a
// wrapper's margins. In a top-to-bottom box, left 10, top 4, right 10, bottom 6 adds a space of 4,
// the widget with side margins of 10, then a space of 6. Spaces of neighbours add up rather than
// merge.
void place(QBoxLayout* box, QWidget* widget, const Pad& pad, Qt::Alignment align, int stretch)
{
    const bool vertical = box->direction() == QBoxLayout::TopToBottom
        || box->direction() == QBoxLayout::BottomToTop;
    const int before = vertical ? pad.top : pad.left;
    const int after = vertical ? pad.bottom : pad.right;
    QWidget* item = vertical ? padded(widget, { pad.left, 0, pad.right, 0 })
                             : padded(widget, { 0, pad.top, 0, pad.bottom });
    if (before > 0)
        box->addSpacing(before);
    box->addWidget(item, stretch, align);
    if (after > 0)
        box->addSpacing(after);
}

QWidget* button_row(
    QWidget* parent, const QString& name, const QList<QPushButton*>& buttons, int side)
{
    auto* row = make_panel(parent, name);
    auto* layout = bare_row(row);
    for (QPushButton* button : buttons) {
        // Moved before placing, because padded() creates its wrapper under the button's current
        // parent.
        button->setParent(row);
        place(layout, button, pad_x(side), {}, 1);
    }
    return row;
}

QPushButton* create_mac_button(
    QWidget* parent, const QString& text, std::function<void()> command, const QString& bg)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(arial(12, true));
    // Neither Return nor the space bar may press a button by accident: a flat button never
    // takes the keyboard focus (it has no focus border to show it either), and is never a
    // dialog's default. Only a click presses it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setDefault(false);
    set_button_background(button, bg);
    // The button is the connection's context, so the command is dropped along with it; an empty
    // command makes a click do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [command = std::move(command)] {
        if (command)
            command();
    });
    return button;
}

void set_button_background(QPushButton* button, const QString& bg)
{
    // The sheet holds four colours, so the base one is kept apart for button_background().
    // Recolouring with setStyleSheet alone would leave this value stale.
    button->setProperty("tunelot_bg", bg);
    button->setStyleSheet(flat_button_style(bg));
}

QString button_background(const QPushButton* button)
{
    // Empty for a button whose background was never set through set_button_background().
    return button->property("tunelot_bg").toString();
}

void show_button(QPushButton* button, const QString& text, const char* bg)
{
    if (!button)
        return;
    button->setText(text);
    set_button_background(button, QString::fromLatin1(bg));
}

QPushButton* named_button(QWidget* parent, const char* name, const QString& text,
    std::function<void()> command, const QString& bg)
{
    QPushButton* made = create_mac_button(parent, text, std::move(command), bg);
    made->setObjectName(QLatin1String(name));
    return made;
}

} // namespace tunelot

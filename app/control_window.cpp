// The control window: every control of the host's working surface, built once by setup_ui.
// Margins follow a simple rule: space above and below an item in a column (or left and right of
// one in a row) is layout spacing; space across the flow is a transparent wrapper, so the
// container's own colour shows through it.
#include "app/logo_rule.h"
#include "app/tavix_bingo_app.h"
#include "common/brand.h"
#include "common/lanczos.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace tunelot;

namespace {

constexpr char PANEL_BG[] = "#1e293b";
constexpr char PRINT_BG[] = "#334155";
constexpr char MODE_IDLE_BG[] = "#475569";
constexpr char WHITE[] = "white";

struct Pad
{
    int left = 0, top = 0, right = 0, bottom = 0;
};
Pad pad_x(int x)
{
    return { x, 0, x, 0 };
}
Pad pad_y(int y)
{
    return { 0, y, 0, y };
}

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
    label->setObjectName(name);
    label->setFont(font);
    label->setStyleSheet(label_style(fg, bg));
    return label;
}

// A container painting its own colour; without a colour it is transparent.
QWidget* make_panel(QWidget* parent, const QString& name, const QString& bg = {})
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    if (!bg.isEmpty()) {
        panel->setAttribute(Qt::WA_StyledBackground, true);
        panel->setStyleSheet(QStringLiteral("QWidget#%1 { background-color: %2; }").arg(name, bg));
    }
    return panel;
}

// The widget inside a transparent wrapper with the given margins (the widget itself when there
// are none).
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom)
{
    if (left == 0 && top == 0 && right == 0 && bottom == 0)
        return widget;
    auto* wrapper = new QWidget(widget->parentWidget());
    wrapper->setSizePolicy(widget->sizePolicy());
    auto* layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(widget);
    return wrapper;
}

// Adds widget to a box with its margins: along the box's flow as spacing, across it as a wrapper.
void place(QBoxLayout* box, QWidget* widget, Pad pad, Qt::Alignment align = {}, int stretch = 0)
{
    const bool vertical = box->direction() == QBoxLayout::TopToBottom
        || box->direction() == QBoxLayout::BottomToTop;
    const int before = vertical ? pad.top : pad.left;
    const int after = vertical ? pad.bottom : pad.right;
    QWidget* item = vertical ? padded(widget, pad.left, 0, pad.right, 0)
                             : padded(widget, 0, pad.top, 0, pad.bottom);
    if (before > 0)
        box->addSpacing(before);
    box->addWidget(item, stretch, align);
    if (after > 0)
        box->addSpacing(after);
}

QHBoxLayout* bare_row(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A full-width row with `centred` across its middle and `beside` to its right. A gap as wide
// as `beside` on the left keeps `centred` exactly where it would be alone.
QWidget* beside_centred(QWidget* parent, QWidget* centred, QWidget* beside)
{
    constexpr int GAP = 20;
    auto* row = make_panel(parent, centred->objectName() + QStringLiteral("_row"));
    auto* layout = bare_row(row);
    layout->addStretch(1);
    layout->addSpacing(beside->sizeHint().width() + GAP);
    layout->addWidget(centred);
    layout->addSpacing(GAP);
    layout->addWidget(beside);
    layout->addStretch(1);
    return row;
}

QVBoxLayout* bare_column(QWidget* column)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A row of buttons sharing its width equally, `side` pixels left and right of each.
QWidget* button_row(
    QWidget* parent, const QString& name, const QList<QPushButton*>& buttons, int side)
{
    auto* row = make_panel(parent, name);
    auto* layout = bare_row(row);
    for (QPushButton* button : buttons) {
        button->setParent(row);
        place(layout, button, pad_x(side), {}, 1);
    }
    return row;
}

// A widget whose natural size is set from outside (list views report a generic one).
template <class Base> class Hinted : public Base
{
public:
    using Base::Base;
    std::function<QSize(const Base&)> hint;
    QSize sizeHint() const override { return hint ? hint(*this) : Base::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return hint ? hint(*this).boundedTo(Base::minimumSizeHint()) : Base::minimumSizeHint();
    }
};

// A label whose text wraps at a fixed width: as wide as its text up to that width, and as tall
// as the wrapped lines (the toolkit's own guess for wrapped labels is far narrower).
class WrappedLabel final : public QLabel
{
public:
    WrappedLabel(const QString& text, int wrap_width, QWidget* parent)
        : QLabel(text, parent)
        , wrap_width_(wrap_width)
    {
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
    }
    QSize sizeHint() const override
    {
        const QRect text = fontMetrics().boundingRect(QRect(0, 0, wrap_width_, 100000),
            Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere, this->text());
        const QMargins m = contentsMargins();
        return QSize(std::min(text.width(), wrap_width_) + m.left() + m.right(),
            text.height() + m.top() + m.bottom());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

private:
    int wrap_width_;
};

// The right panel asks for 15 pixels more than its contents on every side; its full-width
// controls still span it, since only the request grows.
class RoomyPanel final : public QFrame
{
public:
    using QFrame::QFrame;
    QSize sizeHint() const override { return QFrame::sizeHint() + QSize(30, 30); }
    QSize minimumSizeHint() const override { return QFrame::minimumSizeHint() + QSize(30, 30); }
};

// The game drop-down. Choosing a game restarts the round, so only a deliberate choice may do
// it: a pick in the open list, or an entry reached with the keys in the open list and confirmed
// with Return. Closed, it ignores the mouse wheel (which then scrolls the window around it)
// and the keys that would step through the games or jump to one by its first letters.
class GameSelector final : public QComboBox
{
public:
    explicit GameSelector(QWidget* parent)
        : QComboBox(parent)
    {
        // The wheel passes over it without taking the focus.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (steps_through_games(*event)) {
            event->ignore();
            return;
        }
        QComboBox::keyPressEvent(event);
    }

private:
    static bool steps_through_games(const QKeyEvent& event)
    {
        switch (event.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Alt with an arrow opens the list, as F4 and the space bar do.
            return !(event.modifiers() & Qt::AltModifier);
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        case Qt::Key_Space:
            return false;
        default:
            // Type-ahead: a printable character picks the next game starting with it.
            return !event.text().isEmpty() && event.text().front().isPrint();
        }
    }
};

// Runs the double-click command for double clicks of the first mouse button only.
class DoubleClickFilter final : public QObject
{
public:
    DoubleClickFilter(QObject* parent, std::function<void(QMouseEvent*)> command)
        : QObject(parent)
        , command_(std::move(command))
    { }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                command_(mouse);
        }
        return false;
    }

private:
    std::function<void(QMouseEvent*)> command_;
};

QString flat_button_style(const QString& bg)
{
    const QColor base(bg);
    return QStringLiteral("QPushButton { color: black; background-color: %1; border: none; "
                          "outline: none; padding: 7px 12px; }"
                          "QPushButton:hover { background-color: %2; }"
                          "QPushButton:pressed { background-color: %3; }")
        .arg(bg, base.lighter(112).name(), base.darker(125).name());
}

// Radio buttons and the check box: white text on the container's colour, and the indicator
// filled with the palette's navy, the tick or dot drawn in white on it. Set through the palette
// so the platform style still draws the indicator's shape.
void colour_indicator(QAbstractButton* button, const QString& bg)
{
    button->setStyleSheet(QStringLiteral("%1 { color: white; background-color: %2; }")
                              .arg(QString::fromLatin1(button->metaObject()->className()), bg));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Base, QColor(QString::fromLatin1(TAVIX_NAVY)));
    palette.setColor(QPalette::Text, Qt::white);
    button->setPalette(palette);
}

QString slider_style(const QString& bg)
{
    return QStringLiteral(
        "QSlider { background-color: %1; }"
        "QSlider::groove:horizontal { height: 6px; border-radius: 3px; "
        "background-color: %2; }"
        "QSlider::sub-page:horizontal { border-radius: 3px; background-color: %3; }"
        "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px; "
        "background-color: #e2e8f0; }")
        .arg(bg, QString::fromLatin1(TAVIX_NAVY), QString::fromLatin1(TAVIX_PINK));
}

// A horizontal slider 120 pixels long with its value shown above it in white, bound to `field`.
QWidget* make_slider(
    QWidget* parent, const QString& name, int minimum, int maximum, int* field, const QString& bg)
{
    auto* box = make_panel(parent, name + QStringLiteral("_box"), bg);
    auto* layout = bare_column(box);
    auto* value = make_label(
        box, name + QStringLiteral("_value"), QString::number(*field), QFont(), WHITE, bg);
    value->setAlignment(Qt::AlignCenter);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setValue(*field);
    slider->setFixedWidth(120);
    slider->setStyleSheet(slider_style(bg));
    QObject::connect(slider, &QSlider::valueChanged, slider, [field, value](int v) {
        *field = v;
        value->setText(QString::number(v));
    });
    layout->addWidget(value);
    layout->addWidget(slider);
    return box;
}

// Names a control after the label that stands before it, for screen readers and automation
// ("Start(s)" rather than one of five nameless entries), and makes the label its buddy.
void label_control(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    QString name = label->text();
    if (name.endsWith(u':'))
        name.chop(1);
    control->setAccessibleName(name);
}

// A settings entry five characters wide holding `field`'s text; typing changes the field at once.
QLineEdit* make_entry(QWidget* parent, const QString& name, QString* field)
{
    auto* entry = new QLineEdit(*field, parent);
    entry->setObjectName(name);
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    QObject::connect(
        entry, &QLineEdit::textChanged, entry, [field](const QString& text) { *field = text; });
    return entry;
}

} // namespace

namespace tunelot {

void set_button_background(QPushButton* button, const QString& bg)
{
    button->setProperty("tunelot_bg", bg);
    button->setStyleSheet(flat_button_style(bg));
}

QString button_background(const QPushButton* button)
{
    return button->property("tunelot_bg").toString();
}

} // namespace tunelot

QPushButton* TavixBingoApp::create_mac_button(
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
    QObject::connect(button, &QPushButton::clicked, button, [command] {
        if (command)
            command();
    });
    return button;
}

void TavixBingoApp::mark_mode_buttons()
{
    const std::pair<QPushButton*, const char*> buttons[] = {
        { btn_single, MODE_SINGLE },
        { btn_double, MODE_DOUBLE },
        { btn_blackout, MODE_BLACKOUT },
    };
    for (const auto& [button, mode] : buttons) {
        if (button)
            set_button_background(button,
                QString::fromLatin1(
                    current_game_mode == QLatin1String(mode) ? TAVIX_PINK : MODE_IDLE_BG));
    }
}

void TavixBingoApp::setup_ui()
{
    const QString navy = QString::fromLatin1(TAVIX_NAVY);
    const QString panel_bg = QString::fromLatin1(PANEL_BG);
    const QString print_bg = QString::fromLatin1(PRINT_BG);

    auto* central = make_panel(root, QStringLiteral("central"), navy);
    auto* bands = bare_column(central);
    root->setCentralWidget(central);

    // ---- Header: logo, title, and at the right the check-in block and "MASTER RESET" ----
    auto* header = make_panel(central, QStringLiteral("header"), navy);
    auto* header_row = bare_row(header);
    header_row->setContentsMargins(0, 10, 0, 10);
    if (has_logo) {
        logo_img = header_logo(QImage(logo_path));
        if (!logo_img.isNull()) {
            auto* logo = new QLabel(header);
            logo->setObjectName(QStringLiteral("lbl_logo"));
            logo->setPixmap(QPixmap::fromImage(logo_img));
            logo->setStyleSheet(label_style(navy, navy));
            place(header_row, logo, pad_x(10), Qt::AlignVCenter);
        }
    }
    auto* title
        = make_label(header, QStringLiteral("lbl_title"), QStringLiteral("TAVIX GAMES MUSIC BINGO"),
            arial(28, true), QString::fromLatin1(TAVIX_PINK), navy);
    place(header_row, title, pad_x(20), Qt::AlignVCenter);
    header_row->addStretch(1);

    auto* right_group = make_panel(header, QStringLiteral("header_right_group"));
    auto* group_row = bare_row(right_group);
    if (has_host_qr) {
        host_qr_photo = load_lanczos_scaled(host_qr_path, 80, 80);
        if (!host_qr_photo.isNull()) {
            auto* block = make_panel(right_group, QStringLiteral("host_check_in"), navy);
            auto* block_column = bare_column(block);
            auto* caption = make_label(block, QStringLiteral("lbl_host_qr_caption"),
                QStringLiteral("Host Check in"), arial(10, true), WHITE, navy);
            caption->setAlignment(Qt::AlignCenter);
            auto* picture = new QLabel(block);
            picture->setObjectName(QStringLiteral("lbl_host_qr"));
            picture->setPixmap(QPixmap::fromImage(host_qr_photo));
            picture->setAlignment(Qt::AlignCenter);
            block_column->addWidget(caption);
            block_column->addWidget(picture);
            place(group_row, block, pad_x(10), Qt::AlignVCenter);
        }
    }
    auto* reset = create_mac_button(
        right_group, QStringLiteral("MASTER RESET"), [this] { wipe_all_memory(); },
        QStringLiteral("#7f1d1d"));
    reset->setObjectName(QStringLiteral("btn_master_reset"));
    place(group_row, reset, pad_x(10), Qt::AlignVCenter);
    place(header_row, right_group, pad_x(10), Qt::AlignVCenter);
    place(bands, header, {});

    // ---- Stats bar: the song counter and the countdown ----
    auto* stats = make_panel(central, QStringLiteral("stats_bar"), navy);
    auto* stats_row = bare_row(stats);
    lbl_song_counter = make_label(stats, QStringLiteral("lbl_song_counter"),
        QStringLiteral("Song: 0 / 0"), arial(14, true), WHITE, navy);
    lbl_countdown = make_label(stats, QStringLiteral("lbl_countdown"),
        QStringLiteral("TIMER: 00.0"), arial(24, true), QString::fromLatin1(TAVIX_YELLOW), navy);
    stats_row->addWidget(lbl_song_counter, 0, Qt::AlignVCenter);
    stats_row->addStretch(1);
    stats_row->addWidget(lbl_countdown, 0, Qt::AlignVCenter);
    place(bands, stats, pad_x(20));

    // ---- The scrolling area: vertical only, the content panel as wide as the viewport ----
    auto* scroll = new QScrollArea(central);
    scroll->setObjectName(QStringLiteral("scroll_area"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#scroll_area { background-color: %1; border: none; }")
            .arg(navy));
    scroll->viewport()->setObjectName(QStringLiteral("scroll_viewport"));
    scroll->viewport()->setStyleSheet(
        QStringLiteral("QWidget#scroll_viewport { background-color: %1; }").arg(navy));
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background-color: %1; width: 14px; margin: 0; }"
        "QScrollBar::handle:vertical { background-color: #475569; min-height: 30px; "
        "border-radius: 5px; margin: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                                                   .arg(panel_bg));

    auto* content = make_panel(nullptr, QStringLiteral("content_panel"), navy);
    // Ignored across: the panel takes the viewport's width, never more, so nothing scrolls
    // sideways. Minimum down: it keeps its natural height and the scrollbar covers the rest.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    auto* columns = bare_row(content);
    columns->setSizeConstraint(QLayout::SetNoConstraint);

    auto* left = make_panel(content, QStringLiteral("left_column"), navy);
    auto* right = new RoomyPanel(content);
    right->setObjectName(QStringLiteral("right_panel"));
    // A raised border: light above and at the left, dark below and at the right.
    right->setStyleSheet(QStringLiteral("QFrame#right_panel { background-color: %1; border-style: "
                                        "solid; border-width: 2px; border-color: #64748b #020617 "
                                        "#020617 #64748b; }")
                             .arg(panel_bg));
    // Both columns grow, and extra width is shared equally on top of each one's natural width.
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    place(columns, left, pad_x(10));
    place(columns, right, pad_x(10));

    // ---- Left column ----
    auto* lc = bare_column(left);
    place(lc,
        make_label(left, QStringLiteral("heading_library"), QStringLiteral("1. GAME LIBRARY"),
            heading_font(), WHITE, navy),
        {}, Qt::AlignLeft);

    game_selector = new GameSelector(left);
    game_selector->setObjectName(QStringLiteral("game_selector"));
    game_selector->setEditable(false);
    game_selector->setFont(arial(14, false));
    game_selector->addItems(games_library.keys());
    game_selector->setCurrentIndex(-1);
    game_selector->setAccessibleName(QStringLiteral("Game"));
    // activated: only the host's choice, and also when the host picks the game already shown.
    QObject::connect(
        game_selector, &QComboBox::activated, game_selector, [this](int) { on_game_selected(); });
    place(lc, game_selector, pad_y(5));

    auto* library_row = button_row(left, QStringLiteral("library_buttons"),
        { create_mac_button(
              left, QStringLiteral("+ ADD FOLDER"), [this] { add_new_game(); },
              QStringLiteral("#1d4ed8")),
            create_mac_button(
                left, QStringLiteral("DELETE GAME"), [this] { delete_game(); },
                QStringLiteral("#b91c1c")) },
        2);
    library_row->findChildren<QPushButton*>()[0]->setObjectName(QStringLiteral("btn_add_folder"));
    library_row->findChildren<QPushButton*>()[1]->setObjectName(QStringLiteral("btn_delete_game"));
    place(lc, library_row, pad_y(5));

    auto* song_tree = new Hinted<QTreeWidget>(left);
    song_tree->setObjectName(QStringLiteral("tree"));
    song_tree->setColumnCount(1);
    song_tree->setHeaderLabels({ QStringLiteral("Song Title") });
    song_tree->setRootIsDecorated(false);
    song_tree->setColumnWidth(0, 400);
    song_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    song_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    song_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    song_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    song_tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    song_tree->hint = [](const QTreeWidget& view) {
        // 400 pixels of column and 8 rows under the heading.
        const int row = view.fontMetrics().height() + 8;
        const int frame = 2 * view.frameWidth();
        return QSize(400 + view.verticalScrollBar()->sizeHint().width() + frame,
            view.header()->sizeHint().height() + 8 * row + frame);
    };
    song_tree->setAccessibleName(QStringLiteral("Songs"));
    tree = song_tree;
    tree->viewport()->installEventFilter(
        new DoubleClickFilter(tree, [this](QMouseEvent* event) { rename_song_permanent(event); }));
    place(lc, tree, pad_y(10), {}, 1);

    auto* delete_track = create_mac_button(
        left, QStringLiteral("DELETE TRACK"), [this] { delete_single_track(); },
        QString::fromLatin1(TAVIX_RED));
    delete_track->setObjectName(QStringLiteral("btn_delete_track"));
    place(lc, delete_track, pad_y(5));

    place(lc,
        make_label(left, QStringLiteral("heading_printing"), QStringLiteral("2. PRINTING"),
            heading_font(), WHITE, navy),
        { 0, 10, 0, 0 }, Qt::AlignLeft);

    auto* font_panel = make_panel(left, QStringLiteral("font_size_panel"), print_bg);
    auto* font_row = bare_row(font_panel);
    font_row->setContentsMargins(10, 10, 10, 10);
    QLabel* card_font_label = make_label(font_panel, QStringLiteral("lbl_card_font"),
        QStringLiteral("Font Size:"), QFont(), WHITE, print_bg);
    font_row->addWidget(card_font_label, 0, Qt::AlignVCenter);
    QWidget* card_font = make_slider(
        font_panel, QStringLiteral("slider_card_font"), 8, 16, &card_font_size, print_bg);
    label_control(card_font_label, card_font->findChild<QSlider*>());
    place(font_row, card_font, pad_x(10), Qt::AlignVCenter);
    font_row->addStretch(1);
    place(lc, font_panel, {});

    auto* layout_row_panel = make_panel(left, QStringLiteral("layout_panel"), print_bg);
    auto* layout_row = bare_row(layout_row_panel);
    auto* layout_group = new QButtonGroup(layout_row_panel);
    for (const QString& value : { QStringLiteral("1"), QStringLiteral("2") }) {
        auto* radio
            = new QRadioButton(value == QLatin1String("1") ? QStringLiteral("1 Card / Sheet")
                                                           : QStringLiteral("2 Cards / Sheet"),
                layout_row_panel);
        radio->setObjectName(QStringLiteral("radio_layout_") + value);
        colour_indicator(radio, print_bg);
        radio->setChecked(print_layout == value);
        layout_group->addButton(radio);
        QObject::connect(radio, &QRadioButton::toggled, radio, [this, value](bool on) {
            if (on)
                print_layout = value;
        });
        place(layout_row, radio, pad_x(10));
    }
    layout_row->addStretch(1);
    place(lc, layout_row_panel, pad_y(2));

    auto* generate = create_mac_button(
        left, QStringLiteral("GENERATE PDF CARDS"), [this] { generate_cards(); },
        QString::fromLatin1(TAVIX_PINK));
    generate->setObjectName(QStringLiteral("btn_generate_cards"));
    place(lc, generate, pad_y(5));

    // ---- Right panel ----
    auto* rc = bare_column(right);
    // The frame keeps its children inside its 2-pixel border by itself.
    place(rc,
        make_label(right, QStringLiteral("heading_modes"), QStringLiteral("GAME MODE TRIGGERS"),
            heading_font(), WHITE, panel_bg),
        pad_y(5), Qt::AlignHCenter);

    const QString idle = QString::fromLatin1(MODE_IDLE_BG);
    btn_single = create_mac_button(
        right, QStringLiteral("SINGLE"),
        [this] { set_game_mode(QString::fromLatin1(MODE_SINGLE)); }, idle);
    btn_double = create_mac_button(
        right, QStringLiteral("DOUBLE"),
        [this] { set_game_mode(QString::fromLatin1(MODE_DOUBLE)); }, idle);
    btn_blackout = create_mac_button(
        right, QStringLiteral("BLACKOUT"),
        [this] { set_game_mode(QString::fromLatin1(MODE_BLACKOUT)); }, idle);
    btn_single->setObjectName(QStringLiteral("btn_single"));
    btn_double->setObjectName(QStringLiteral("btn_double"));
    btn_blackout->setObjectName(QStringLiteral("btn_blackout"));
    place(rc,
        button_row(
            right, QStringLiteral("mode_buttons"), { btn_single, btn_double, btn_blackout }, 2),
        pad_y(5));
    mark_mode_buttons();

    place(rc,
        make_label(right, QStringLiteral("heading_player"), QStringLiteral("3. PLAYER CONTROLS"),
            heading_font(), WHITE, panel_bg),
        pad_y(10), Qt::AlignHCenter);

    auto* settings_row = make_panel(right, QStringLiteral("settings_row"));
    auto* settings_row_layout = bare_row(settings_row);
    auto* grid_panel = make_panel(settings_row, QStringLiteral("settings_grid"));
    auto* grid = new QGridLayout(grid_panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const auto add_label = [&](const QString& text, int row, int column, int above_below) {
        auto* label = make_label(grid_panel, QString(), text, QFont(), WHITE, panel_bg);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(padded(label, 0, above_below, 0, above_below), row, column);
        return label;
    };
    const auto add_entry
        = [&](QLabel* label, const QString& name, QString* field, int row, int column) {
              QLineEdit* entry = make_entry(grid_panel, name, field);
              label_control(label, entry);
              grid->addWidget(padded(entry, 5, 0, 5, 0), row, column);
          };
    add_entry(add_label(QStringLiteral("Start(s):"), 0, 0, 0), QStringLiteral("ent_start_offset"),
        &start_offset, 0, 1);
    add_entry(add_label(QStringLiteral("Play(s):"), 0, 2, 0), QStringLiteral("ent_play_duration"),
        &play_duration, 0, 3);
    add_entry(add_label(QStringLiteral("Reveal(s):"), 0, 4, 0), QStringLiteral("ent_reveal_time"),
        &reveal_time, 0, 5);
    add_entry(add_label(QStringLiteral("Fade In:"), 1, 0, 5), QStringLiteral("ent_fade_in_time"),
        &fade_in_time, 1, 1);
    add_entry(add_label(QStringLiteral("Fade Out:"), 1, 2, 5), QStringLiteral("ent_fade_out_time"),
        &fade_out_time, 1, 3);
    QLabel* tv_font_label = add_label(QStringLiteral("TV Font:"), 2, 0, 5);
    QWidget* tv_font = make_slider(
        grid_panel, QStringLiteral("slider_tv_font"), 30, 100, &tv_font_size, panel_bg);
    label_control(tv_font_label, tv_font->findChild<QSlider*>());
    grid->addWidget(padded(tv_font, 0, 5, 0, 5), 2, 1, 1, 2, Qt::AlignLeft);
    settings_row_layout->addWidget(grid_panel);
    settings_row_layout->addStretch(1);
    place(rc, settings_row, pad_y(5));

    lbl_now_playing = new WrappedLabel(QStringLiteral("READY"), 400, right);
    lbl_now_playing->setObjectName(QStringLiteral("lbl_now_playing"));
    lbl_now_playing->setFont(arial(18, true));
    lbl_now_playing->setStyleSheet(label_style(QString::fromLatin1(TAVIX_GREEN), panel_bg));
    place(rc, lbl_now_playing, pad_y(15), Qt::AlignHCenter);

    auto* auto_play = new QCheckBox(QStringLiteral("AUTO-PLAY"), right);
    auto_play->setObjectName(QStringLiteral("chk_auto_play"));
    colour_indicator(auto_play, panel_bg);
    auto_play->setChecked(auto_play_active);
    QObject::connect(
        auto_play, &QCheckBox::toggled, auto_play, [this](bool on) { auto_play_active = on; });
    // Even loudness: the song playing stays as it is; the clip decoded ahead for the next one
    // is made again to suit.
    auto* level = new QCheckBox(QStringLiteral("LEVEL"), right);
    level->setObjectName(QStringLiteral("chk_level"));
    colour_indicator(level, panel_bg);
    level->setChecked(level_active);
    level->setAccessibleName(QStringLiteral("LEVEL"));
    level->setAccessibleDescription(QStringLiteral("Play every song at the same loudness"));
    level->setToolTip(
        QStringLiteral("Play every song at the same loudness, from the next song on"));
    QObject::connect(level, &QCheckBox::toggled, level, [this](bool on) {
        level_active = on;
        prefetch_next_song();
    });
    place(rc, beside_centred(right, auto_play, level), {});

    btn_play_pause = create_mac_button(
        right, QStringLiteral("PLAY / PAUSE"), [this] { toggle_play_pause(false); },
        QString::fromLatin1(TAVIX_GREEN));
    btn_play_pause->setObjectName(QStringLiteral("btn_play_pause"));
    btn_next = create_mac_button(
        right, QStringLiteral("NEXT SONG >>"), [this] { play_next_song(); },
        QString::fromLatin1(TAVIX_BLUE));
    btn_next->setObjectName(QStringLiteral("btn_next"));
    place(rc, button_row(right, QStringLiteral("transport_row"), { btn_play_pause, btn_next }, 5),
        pad_y(10));

    auto* stop = create_mac_button(
        right, QStringLiteral("STOP"), [this] { stop_audio(); }, QString::fromLatin1(TAVIX_ORANGE));
    stop->setObjectName(QStringLiteral("btn_stop"));
    btn_mute = create_mac_button(
        right, QStringLiteral("TALKOVER"), [this] { toggle_mute(); },
        QString::fromLatin1(TAVIX_YELLOW));
    btn_mute->setObjectName(QStringLiteral("btn_mute"));
    place(rc, button_row(right, QStringLiteral("stop_row"), { stop, btn_mute }, 5), pad_y(5));

    auto* history = new Hinted<QListWidget>(right);
    history->setObjectName(QStringLiteral("history_list"));
    history->setFont(arial(11, false));
    history->setFocusPolicy(Qt::NoFocus);
    history->setSelectionMode(QAbstractItemView::NoSelection);
    history->setStyleSheet(QStringLiteral("QListWidget { background-color: #0f172a; color: white; "
                                          "border: 1px solid #334155; }"));
    history->hint = [](const QListWidget& view) {
        // Six lines of text, twenty characters wide (the list grows with the panel).
        const QFontMetrics metrics = view.fontMetrics();
        const int frame = 2 * view.frameWidth();
        return QSize(20 * metrics.averageCharWidth() + frame, 6 * (metrics.height() + 2) + frame);
    };
    history->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    history->setAccessibleName(QStringLiteral("History"));
    history_list = history;
    place(rc, history_list, pad_y(5));

    place(rc,
        make_label(right, QStringLiteral("heading_tools"), QStringLiteral("4. TOOLS"),
            heading_font(), WHITE, panel_bg),
        pad_y(5), Qt::AlignHCenter);

    auto* bingo = create_mac_button(
        right, QStringLiteral("BINGO / PAUSE"), [this] { show_bingo_popup(); },
        QString::fromLatin1(TAVIX_PINK));
    bingo->setObjectName(QStringLiteral("btn_bingo"));
    place(rc, bingo, pad_y(10));
    auto* manual = create_mac_button(
        right, QStringLiteral("USER MANUAL"), [this] { show_manual(); }, QStringLiteral("#64748b"));
    manual->setObjectName(QStringLiteral("btn_user_manual"));
    place(rc, manual, pad_y(2));
    // Free space of a tall panel lies here, so "OPEN TV SCREEN" sits on the panel's bottom edge.
    rc->addStretch(1);
    auto* open_tv = create_mac_button(
        right, QStringLiteral("OPEN TV SCREEN"), [this] { open_second_screen(); },
        QString::fromLatin1(TAVIX_PURPLE));
    open_tv->setObjectName(QStringLiteral("btn_open_tv"));
    place(rc, open_tv, pad_y(10));

    scroll->setWidget(content);
    place(bands, scroll, { 20, 10, 20, 10 }, {}, 1);
}

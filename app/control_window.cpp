// The control window, built once in the order the window is read: the header, the stats bar and
// the scrolling area, then the left column (library, printing) and the right panel (game modes,
// player, history, tools), each top to bottom. Each section comes from the controller that owns
// its controls.
#include "app/control_window.h"

#include "cards/ui/cards_controller.h"
#include "common/brand.h"
#include "common/lanczos.h"
#include "common/logo_rule.h"
#include "common/program_paths.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"
#include "guest/ui/guest_controller.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_notes_controller.h"
#include "phones/ui/phones_controller.h"
#include "phones/ui/phones_panel.h"
#include "playback/ui/player_section.h"
#include "playback/ui/sound_output.h"
#include "venue/ui/venue_controller.h"
#include "verify/ui/verify_controller.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tunelot {

namespace {

const QString NAVY = QString::fromLatin1(TAVIX_NAVY);
const QString PANEL = QString::fromLatin1(PANEL_BG);
const QString WHITE = QStringLiteral("white");

QLabel* logo_label(QWidget* header, const QImage& logo_img)
{
    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("lbl_logo"));
    logo->setPixmap(QPixmap::fromImage(logo_img));
    logo->setStyleSheet(label_style(NAVY, NAVY));
    return logo;
}

// The caption "Host Check in" over the picture (80 × 80).
QWidget* check_in_block(QWidget* parent, const QImage& host_qr_photo)
{
    auto* block = make_panel(parent, QStringLiteral("host_check_in"), NAVY);
    auto* column = bare_column(block);
    auto* caption = make_label(block, QStringLiteral("lbl_host_qr_caption"),
        QStringLiteral("Host Check in"), arial(10, true), WHITE, NAVY);
    caption->setAlignment(Qt::AlignCenter);
    auto* picture = new QLabel(block);
    picture->setObjectName(QStringLiteral("lbl_host_qr"));
    picture->setPixmap(QPixmap::fromImage(host_qr_photo));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addWidget(picture);
    return block;
}

// A part of the header put first in its row, `side` px on either side of it, as the build
// places it; and taken out again with its spacing.
void put_first(QBoxLayout* row, QWidget* widget, int side)
{
    row->insertSpacing(0, side);
    row->insertWidget(1, widget, 0, Qt::AlignVCenter);
    row->insertSpacing(2, side);
}

void take_out(QBoxLayout* row, QWidget* widget)
{
    const int at = row->indexOf(widget);
    if (at < 0)
        return;
    for (const int i : { at + 1, at - 1 }) {
        QLayoutItem* item = i >= 0 ? row->itemAt(i) : nullptr;
        if (item && item->spacerItem())
            delete row->takeAt(i);
    }
    delete widget;
}

// The scrolling area and the two columns of its content panel.
struct ScrollingArea
{
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    Column left;
    Column right;
};

// Builds the window's own parts into the main window.
class ControlWindowBuilder
{
public:
    explicit ControlWindowBuilder(const ControlWindowParts& parts)
        : parts_(parts)
    { }

    void header(QWidget* central, QVBoxLayout* bands);
    void stats_bar(QWidget* central, QVBoxLayout* bands);
    ScrollingArea scrolling_area(QWidget* central);
    void tools(const Column& right);

private:
    const ControlWindowParts& parts_;
};

// Logo, title, and at the right the check-in block and "MASTER RESET".
void ControlWindowBuilder::header(QWidget* central, QVBoxLayout* bands)
{
    auto* header = make_panel(central, QStringLiteral("header"), NAVY);
    auto* row = bare_row(header);
    row->setContentsMargins(0, 10, 0, 10);
    const ResourceFiles& resources = parts_.resources;
    if (resources.has_logo) {
        const QImage logo_img = header_logo(QImage(resources.logo_path));
        if (!logo_img.isNull())
            place(row, logo_label(header, logo_img), pad_x(10), Qt::AlignVCenter);
    }
    auto* title = make_label(header, QStringLiteral("lbl_title"), parts_.header_caption,
        arial(28, true), from_palette(TAVIX_PINK), NAVY);
    place(row, title, pad_x(20), Qt::AlignVCenter);
    row->addStretch(1);

    auto* right_group = make_panel(header, QStringLiteral("header_right_group"));
    auto* group_row = bare_row(right_group);
    if (resources.has_host_qr) {
        // The check-in block is left out, caption and all, when its picture does not read.
        const QImage host_qr_photo = load_lanczos_scaled(resources.host_qr_path, 80, 80);
        if (!host_qr_photo.isNull())
            place(
                group_row, check_in_block(right_group, host_qr_photo), pad_x(10), Qt::AlignVCenter);
    }
    auto* reset = named_button(right_group, "btn_master_reset", QStringLiteral("MASTER RESET"),
        parts_.master_reset, QStringLiteral("#7f1d1d"));
    place(group_row, reset, pad_x(10), Qt::AlignVCenter);
    place(row, right_group, pad_x(10), Qt::AlignVCenter);
    place(bands, header, {});
}

// The song counter at the left, the countdown at the right, and between them the host's win
// board, which only this window shows.
void ControlWindowBuilder::stats_bar(QWidget* central, QVBoxLayout* bands)
{
    auto* stats = make_panel(central, QStringLiteral("stats_bar"), NAVY);
    auto* row = bare_row(stats);
    row->addWidget(parts_.player.make_song_counter(stats), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(parts_.verify.make_board_label(stats), 0, Qt::AlignVCenter);
    // The forecast of the first win, beside the board.
    row->addSpacing(16);
    row->addWidget(parts_.verify.make_forecast_label(stats), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(parts_.player.make_countdown(stats), 0, Qt::AlignVCenter);
    place(bands, stats, pad_x(20));
}

// Vertical scrolling only: the content panel is as wide as the viewport, and holds the left
// column and the right panel side by side, sharing extra width equally.
ScrollingArea ControlWindowBuilder::scrolling_area(QWidget* central)
{
    ScrollingArea area;
    area.scroll = new QScrollArea(central);
    QScrollArea* scroll = area.scroll;
    scroll->setObjectName(QStringLiteral("scroll_area"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#scroll_area { background-color: %1; border: none; }")
            .arg(NAVY));
    scroll->viewport()->setObjectName(QStringLiteral("scroll_viewport"));
    scroll->viewport()->setStyleSheet(
        QStringLiteral("QWidget#scroll_viewport { background-color: %1; }").arg(NAVY));
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background-color: %1; width: 14px; margin: 0; }"
        "QScrollBar::handle:vertical { background-color: #475569; min-height: 30px; "
        "border-radius: 5px; margin: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                                                   .arg(PANEL));

    area.content = make_panel(nullptr, QStringLiteral("content_panel"), NAVY);
    // Ignored across: the panel takes the viewport's width, never more, so nothing scrolls
    // sideways. Minimum down: it keeps its natural height and the scrollbar covers the rest.
    area.content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    auto* columns = bare_row(area.content);
    columns->setSizeConstraint(QLayout::SetNoConstraint);

    auto* left = make_panel(area.content, QStringLiteral("left_column"), NAVY);
    auto* right = new RoomyPanel(area.content);
    right->setObjectName(QStringLiteral("right_panel"));
    // A raised border: light above and at the left, dark below and at the right.
    right->setStyleSheet(QStringLiteral("QFrame#right_panel { background-color: %1; border-style: "
                                        "solid; border-width: 2px; border-color: #64748b #020617 "
                                        "#020617 #64748b; }")
                             .arg(PANEL));
    // Both columns grow, and extra width is shared equally on top of each one's natural width.
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    place(columns, left, pad_x(10));
    place(columns, right, pad_x(10));
    area.left = { left, bare_column(left) };
    // The frame keeps its children inside its 2-pixel border by itself.
    area.right = { right, bare_column(right) };
    return area;
}

// "4. TOOLS": "BINGO / PAUSE", "USER MANUAL", and "OPEN TV SCREEN" on the panel's bottom edge.
void ControlWindowBuilder::tools(const Column& right)
{
    QWidget* parent = right.widget;
    place(right.layout,
        make_label(parent, QStringLiteral("heading_tools"), QStringLiteral("4. TOOLS"),
            heading_font(), WHITE, PANEL),
        pad_y(5), Qt::AlignHCenter);
    place(right.layout, parts_.verify.make_bingo_button(parent), pad_y(10));
    place(right.layout,
        named_button(parent, "btn_user_manual", QStringLiteral("USER MANUAL"), parts_.show_manual,
            QStringLiteral("#64748b")),
        pad_y(2));
    // Beside the described tools: guests' phones, off at every start.
    auto* phones_button = named_button(
        parent, "btn_phones", QStringLiteral("PHONES"), [] {}, from_palette(TAVIX_BLUE));
    auto* phones = new phones::PhonesPanel(parts_.phones, phones_button, parent);
    phones->setObjectName(QStringLiteral("phones_panel"));
    QObject::connect(
        phones, &phones::PhonesPanel::claim_chosen, &parts_.verify, &VerifyController::open_claim);
    place(right.layout, phones, pad_y(2));
    // The venue's name, pictures, TV and sound output, kept from week to week.
    place(right.layout, parts_.venue.make_button(parent), pad_y(2));
    // Free space of a tall panel lies here, so "OPEN TV SCREEN" sits on the panel's bottom edge.
    right.layout->addStretch(1);
    place(right.layout, parts_.guest.make_open_button(parent), pad_y(10));
}

} // namespace

void build_control_window(const ControlWindowParts& parts)
{
    QMainWindow* root = parts.root;
    auto* central = make_panel(root, QStringLiteral("central"), NAVY);
    auto* bands = bare_column(central);
    root->setCentralWidget(central);

    ControlWindowBuilder window(parts);
    window.header(central, bands);
    window.stats_bar(central, bands);
    // Under the stats bar, shown only while the sound output has something to tell.
    place(bands, parts.sound.make_line(central), pad_x(20));
    const ScrollingArea area = window.scrolling_area(central);
    parts.library.build_section(area.left);
    // The songs' commands under the song list's own, the next song over the history.
    parts.notes.build_section(area.left);
    parts.cards.build_section(area.left);
    parts.verify.build_section(area.right);
    parts.player.build_section(area.right);
    parts.notes.build_up_next(area.right);
    parts.player.build_history(area.right);
    window.tools(area.right);

    area.scroll->setWidget(area.content);
    place(bands, area.scroll, { 20, 10, 20, 10 }, {}, 1);
}

void show_header(
    QMainWindow* root, const QString& caption, const QImage& logo_img, const QImage& check_in)
{
    if (auto* title = root->findChild<QLabel*>(QStringLiteral("lbl_title")))
        title->setText(caption);
    auto* header = root->findChild<QWidget*>(QStringLiteral("header"));
    auto* group = root->findChild<QWidget*>(QStringLiteral("header_right_group"));
    if (!header || !group)
        return;
    auto* row = qobject_cast<QBoxLayout*>(header->layout());
    auto* group_row = qobject_cast<QBoxLayout*>(group->layout());
    auto* logo = header->findChild<QLabel*>(QStringLiteral("lbl_logo"));
    if (logo && logo_img.isNull())
        take_out(row, logo);
    else if (logo)
        logo->setPixmap(QPixmap::fromImage(logo_img));
    else if (!logo_img.isNull())
        put_first(row, logo_label(header, logo_img), 10);
    auto* block = group->findChild<QWidget*>(QStringLiteral("host_check_in"));
    if (block)
        take_out(group_row, block);
    if (!check_in.isNull())
        put_first(group_row, check_in_block(group, check_in), 10);
}

} // namespace tunelot

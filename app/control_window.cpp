// The control window: every control of the host's working surface, built once by setup_ui, one
// function per section in the order the window is read: the header, the stats bar and the
// scrolling area, then the left column (library, printing) and the right panel (game modes,
// player, history, tools), each top to bottom.
#include "app/control_window_widgets.h"
#include "app/logo_rule.h"
#include "app/tavix_bingo_app.h"
#include "app/widgets.h"
#include "common/brand.h"
#include "common/lanczos.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace tunelot;

namespace {

const QString NAVY = QString::fromLatin1(TAVIX_NAVY);
const QString PANEL_BG = QStringLiteral("#1e293b");
const QString PRINT_BG = QStringLiteral("#334155");
const QString MODE_IDLE_BG = QStringLiteral("#475569");
const QString WHITE = QStringLiteral("white");

QString from_palette(const char* colour)
{
    return QString::fromLatin1(colour);
}

// A column of the scrolling area: the widget and the layout its sections fill.
struct Column
{
    QWidget* widget = nullptr;
    QVBoxLayout* layout = nullptr;
};

// The scrolling area and the two columns of its content panel.
struct ScrollingArea
{
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    Column left;
    Column right;
};

// Builds the sections into the application object's main window and stores the handles.
class ControlWindowBuilder
{
public:
    explicit ControlWindowBuilder(TavixBingoApp& app)
        : app_(app)
    { }

    void header(QWidget* central, QVBoxLayout* bands);
    void stats_bar(QWidget* central, QVBoxLayout* bands);
    ScrollingArea scrolling_area(QWidget* central);
    void library(const Column& left);
    void printing(const Column& left);
    void game_modes(const Column& right);
    void player(const Column& right);
    void history(const Column& right);
    void tools(const Column& right);

private:
    QWidget* check_in_block(QWidget* parent);
    QWidget* song_list(QWidget* parent);
    QWidget* settings_grid(QWidget* parent);
    QWidget* auto_play_row(QWidget* parent);
    QPushButton* button(QWidget* parent, const char* name, const QString& text,
        std::function<void()> command, const QString& bg);

    TavixBingoApp& app_;
};

QPushButton* ControlWindowBuilder::button(QWidget* parent, const char* name, const QString& text,
    std::function<void()> command, const QString& bg)
{
    QPushButton* made = app_.create_mac_button(parent, text, std::move(command), bg);
    made->setObjectName(QLatin1String(name));
    return made;
}

// Logo, title, and at the right the check-in block and "MASTER RESET".
void ControlWindowBuilder::header(QWidget* central, QVBoxLayout* bands)
{
    auto* header = make_panel(central, QStringLiteral("header"), NAVY);
    auto* row = bare_row(header);
    row->setContentsMargins(0, 10, 0, 10);
    if (app_.has_logo) {
        app_.logo_img = header_logo(QImage(app_.logo_path));
        if (!app_.logo_img.isNull()) {
            auto* logo = new QLabel(header);
            logo->setObjectName(QStringLiteral("lbl_logo"));
            logo->setPixmap(QPixmap::fromImage(app_.logo_img));
            logo->setStyleSheet(label_style(NAVY, NAVY));
            place(row, logo, pad_x(10), Qt::AlignVCenter);
        }
    }
    auto* title = make_label(header, QStringLiteral("lbl_title"),
        QStringLiteral("TAVIX GAMES MUSIC BINGO"), arial(28, true), from_palette(TAVIX_PINK), NAVY);
    place(row, title, pad_x(20), Qt::AlignVCenter);
    row->addStretch(1);

    auto* right_group = make_panel(header, QStringLiteral("header_right_group"));
    auto* group_row = bare_row(right_group);
    if (QWidget* block = check_in_block(right_group))
        place(group_row, block, pad_x(10), Qt::AlignVCenter);
    auto* reset = button(
        right_group, "btn_master_reset", QStringLiteral("MASTER RESET"),
        [app = &app_] { app->wipe_all_memory(); }, QStringLiteral("#7f1d1d"));
    place(group_row, reset, pad_x(10), Qt::AlignVCenter);
    place(row, right_group, pad_x(10), Qt::AlignVCenter);
    place(bands, header, {});
}

// The caption "Host Check in" over the picture; nothing when the picture is missing or cannot
// be read and scaled.
QWidget* ControlWindowBuilder::check_in_block(QWidget* parent)
{
    if (!app_.has_host_qr)
        return nullptr;
    app_.host_qr_photo = load_lanczos_scaled(app_.host_qr_path, 80, 80);
    if (app_.host_qr_photo.isNull())
        return nullptr;
    auto* block = make_panel(parent, QStringLiteral("host_check_in"), NAVY);
    auto* column = bare_column(block);
    auto* caption = make_label(block, QStringLiteral("lbl_host_qr_caption"),
        QStringLiteral("Host Check in"), arial(10, true), WHITE, NAVY);
    caption->setAlignment(Qt::AlignCenter);
    auto* picture = new QLabel(block);
    picture->setObjectName(QStringLiteral("lbl_host_qr"));
    picture->setPixmap(QPixmap::fromImage(app_.host_qr_photo));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addWidget(picture);
    return block;
}

// The song counter at the left, the countdown at the right, and between them the host's win
// board, which only this window shows.
void ControlWindowBuilder::stats_bar(QWidget* central, QVBoxLayout* bands)
{
    auto* stats = make_panel(central, QStringLiteral("stats_bar"), NAVY);
    auto* row = bare_row(stats);
    app_.lbl_song_counter = make_label(stats, QStringLiteral("lbl_song_counter"),
        QStringLiteral("Song: 0 / 0"), arial(14, true), WHITE, NAVY);
    app_.lbl_countdown = make_label(stats, QStringLiteral("lbl_countdown"),
        QStringLiteral("TIMER: 00.0"), arial(24, true), from_palette(TAVIX_YELLOW), NAVY);
    app_.lbl_win_board = make_label(stats, QStringLiteral("lbl_win_board"), QString(),
        arial(14, true), from_palette(TAVIX_GREEN), NAVY);
    row->addWidget(app_.lbl_song_counter, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(app_.lbl_win_board, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(app_.lbl_countdown, 0, Qt::AlignVCenter);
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
                                                   .arg(PANEL_BG));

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
                             .arg(PANEL_BG));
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

// "1. GAME LIBRARY": the drop-down, "+ ADD FOLDER" and "DELETE GAME", the song list and
// "DELETE TRACK".
void ControlWindowBuilder::library(const Column& left)
{
    QWidget* parent = left.widget;
    place(left.layout,
        make_label(parent, QStringLiteral("heading_library"), QStringLiteral("1. GAME LIBRARY"),
            heading_font(), WHITE, NAVY),
        {}, Qt::AlignLeft);

    QComboBox* selector = new GameSelector(parent);
    selector->setObjectName(QStringLiteral("game_selector"));
    selector->setEditable(false);
    selector->setFont(arial(14, false));
    selector->addItems(app_.games_library.keys());
    selector->setCurrentIndex(-1);
    selector->setAccessibleName(QStringLiteral("Game"));
    // activated: only the host's choice, and also when the host picks the game already shown.
    QObject::connect(
        selector, &QComboBox::activated, selector, [app = &app_](int) { app->on_game_selected(); });
    app_.game_selector = selector;
    place(left.layout, selector, pad_y(5));

    auto* add = button(
        parent, "btn_add_folder", QStringLiteral("+ ADD FOLDER"),
        [app = &app_] { app->add_new_game(); }, QStringLiteral("#1d4ed8"));
    auto* remove = button(
        parent, "btn_delete_game", QStringLiteral("DELETE GAME"),
        [app = &app_] { app->delete_game(); }, QStringLiteral("#b91c1c"));
    place(left.layout, button_row(parent, QStringLiteral("library_buttons"), { add, remove }, 2),
        pad_y(5));

    place(left.layout, song_list(parent), pad_y(10), {}, 1);
    place(left.layout,
        button(
            parent, "btn_delete_track", QStringLiteral("DELETE TRACK"),
            [app = &app_] { app->delete_single_track(); }, from_palette(TAVIX_RED)),
        pad_y(5));
}

// One column headed "Song Title", 400 pixels wide and 8 rows tall; a double click of the first
// mouse button renames the song.
QWidget* ControlWindowBuilder::song_list(QWidget* parent)
{
    auto* songs = new Hinted<QTreeWidget>(parent);
    songs->setObjectName(QStringLiteral("tree"));
    songs->setColumnCount(1);
    songs->setHeaderLabels({ QStringLiteral("Song Title") });
    songs->setRootIsDecorated(false);
    songs->setColumnWidth(0, 400);
    songs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    songs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    songs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    songs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    songs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    songs->hint = [](const QTreeWidget& view) {
        // 400 pixels of column and 8 rows under the heading.
        const int row = view.fontMetrics().height() + 8;
        const int frame = 2 * view.frameWidth();
        return QSize(400 + view.verticalScrollBar()->sizeHint().width() + frame,
            view.header()->sizeHint().height() + 8 * row + frame);
    };
    songs->setAccessibleName(QStringLiteral("Songs"));
    songs->viewport()->installEventFilter(
        new DoubleClickFilter(songs, [app = &app_] { app->rename_song_permanent(); }));
    app_.tree = songs;
    return songs;
}

// "2. PRINTING": the card font slider, the cards-per-sheet choice and "GENERATE PDF CARDS".
void ControlWindowBuilder::printing(const Column& left)
{
    QWidget* parent = left.widget;
    place(left.layout,
        make_label(parent, QStringLiteral("heading_printing"), QStringLiteral("2. PRINTING"),
            heading_font(), WHITE, NAVY),
        { 0, 10, 0, 0 }, Qt::AlignLeft);

    auto* font_panel = make_panel(parent, QStringLiteral("font_size_panel"), PRINT_BG);
    auto* font_row = bare_row(font_panel);
    font_row->setContentsMargins(10, 10, 10, 10);
    QLabel* font_label = make_label(font_panel, QStringLiteral("lbl_card_font"),
        QStringLiteral("Font Size:"), QFont(), WHITE, PRINT_BG);
    font_row->addWidget(font_label, 0, Qt::AlignVCenter);
    QWidget* font_slider = make_slider(
        font_panel, QStringLiteral("slider_card_font"), 8, 16, &app_.card_font_size, PRINT_BG);
    label_control(font_label, font_slider->findChild<QSlider*>());
    place(font_row, font_slider, pad_x(10), Qt::AlignVCenter);
    font_row->addStretch(1);
    place(left.layout, font_panel, {});

    auto* layout_panel = make_panel(parent, QStringLiteral("layout_panel"), PRINT_BG);
    auto* layout_row = bare_row(layout_panel);
    auto* group = new QButtonGroup(layout_panel);
    const std::pair<QString, QString> choices[] = {
        { QStringLiteral("1"), QStringLiteral("1 Card / Sheet") },
        { QStringLiteral("2"), QStringLiteral("2 Cards / Sheet") },
    };
    for (const auto& [value, text] : choices) {
        auto* radio = new QRadioButton(text, layout_panel);
        radio->setObjectName(QStringLiteral("radio_layout_") + value);
        colour_indicator(radio, PRINT_BG);
        radio->setChecked(app_.print_layout == value);
        group->addButton(radio);
        QObject::connect(
            radio, &QRadioButton::toggled, radio, [app = &app_, value = value](bool on) {
                if (on)
                    app->print_layout = value;
            });
        place(layout_row, radio, pad_x(10));
    }
    layout_row->addStretch(1);
    place(left.layout, layout_panel, pad_y(2));

    place(left.layout,
        button(
            parent, "btn_generate_cards", QStringLiteral("GENERATE PDF CARDS"),
            [app = &app_] { app->generate_cards(); }, from_palette(TAVIX_PINK)),
        pad_y(5));
}

// "GAME MODE TRIGGERS": the three pattern buttons (setup_ui marks the active one).
void ControlWindowBuilder::game_modes(const Column& right)
{
    QWidget* parent = right.widget;
    place(right.layout,
        make_label(parent, QStringLiteral("heading_modes"), QStringLiteral("GAME MODE TRIGGERS"),
            heading_font(), WHITE, PANEL_BG),
        pad_y(5), Qt::AlignHCenter);

    const auto mode_button = [&](const char* name, const QString& text, const char* mode) {
        return button(
            parent, name, text,
            [app = &app_, mode] { app->set_game_mode(QString::fromLatin1(mode)); }, MODE_IDLE_BG);
    };
    app_.btn_single = mode_button("btn_single", QStringLiteral("SINGLE"), MODE_SINGLE);
    app_.btn_double = mode_button("btn_double", QStringLiteral("DOUBLE"), MODE_DOUBLE);
    app_.btn_blackout = mode_button("btn_blackout", QStringLiteral("BLACKOUT"), MODE_BLACKOUT);
    place(right.layout,
        button_row(parent, QStringLiteral("mode_buttons"),
            { app_.btn_single, app_.btn_double, app_.btn_blackout }, 2),
        pad_y(5));
}

// "3. PLAYER CONTROLS": the settings grid, the now-playing text, "AUTO-PLAY" and the transport
// buttons.
void ControlWindowBuilder::player(const Column& right)
{
    QWidget* parent = right.widget;
    place(right.layout,
        make_label(parent, QStringLiteral("heading_player"), QStringLiteral("3. PLAYER CONTROLS"),
            heading_font(), WHITE, PANEL_BG),
        pad_y(10), Qt::AlignHCenter);

    auto* settings_row = make_panel(parent, QStringLiteral("settings_row"));
    auto* settings_layout = bare_row(settings_row);
    settings_layout->addWidget(settings_grid(settings_row));
    settings_layout->addStretch(1);
    place(right.layout, settings_row, pad_y(5));

    auto* now_playing = new WrappedLabel(QStringLiteral("READY"), 400, parent);
    now_playing->setObjectName(QStringLiteral("lbl_now_playing"));
    now_playing->setFont(arial(18, true));
    now_playing->setStyleSheet(label_style(from_palette(TAVIX_GREEN), PANEL_BG));
    app_.lbl_now_playing = now_playing;
    place(right.layout, now_playing, pad_y(15), Qt::AlignHCenter);

    place(right.layout, auto_play_row(parent), {});

    app_.btn_play_pause = button(
        parent, "btn_play_pause", QStringLiteral("PLAY / PAUSE"),
        [app = &app_] { app->toggle_play_pause(false); }, from_palette(TAVIX_GREEN));
    app_.btn_next = button(
        parent, "btn_next", QStringLiteral("NEXT SONG >>"),
        [app = &app_] { app->play_next_song(); }, from_palette(TAVIX_BLUE));
    place(right.layout,
        button_row(
            parent, QStringLiteral("transport_row"), { app_.btn_play_pause, app_.btn_next }, 5),
        pad_y(10));

    auto* stop = button(
        parent, "btn_stop", QStringLiteral("STOP"), [app = &app_] { app->stop_audio(); },
        from_palette(TAVIX_ORANGE));
    app_.btn_mute = button(
        parent, "btn_mute", QStringLiteral("TALKOVER"), [app = &app_] { app->toggle_mute(); },
        from_palette(TAVIX_YELLOW));
    place(right.layout, button_row(parent, QStringLiteral("stop_row"), { stop, app_.btn_mute }, 5),
        pad_y(5));
}

// "AUTO-PLAY" in the middle of the column as it always was, "LEVEL" to its right.
QWidget* ControlWindowBuilder::auto_play_row(QWidget* parent)
{
    auto* auto_play = new QCheckBox(QStringLiteral("AUTO-PLAY"), parent);
    auto_play->setObjectName(QStringLiteral("chk_auto_play"));
    colour_indicator(auto_play, PANEL_BG);
    auto_play->setChecked(app_.auto_play_active);
    QObject::connect(auto_play, &QCheckBox::toggled, auto_play,
        [app = &app_](bool on) { app->auto_play_active = on; });

    // Even loudness: the song playing stays as it is; the clip decoded ahead for the next one
    // is made again to suit.
    auto* level = new QCheckBox(QStringLiteral("LEVEL"), parent);
    level->setObjectName(QStringLiteral("chk_level"));
    colour_indicator(level, PANEL_BG);
    level->setChecked(app_.level_active);
    level->setAccessibleName(QStringLiteral("LEVEL"));
    level->setAccessibleDescription(QStringLiteral("Play every song at the same loudness"));
    level->setToolTip(
        QStringLiteral("Play every song at the same loudness, from the next song on"));
    QObject::connect(level, &QCheckBox::toggled, level, [app = &app_](bool on) {
        app->level_active = on;
        app->prefetch_next_song();
    });

    // A gap as wide as "LEVEL" on the left keeps "AUTO-PLAY" exactly where it would be alone.
    constexpr int GAP = 20;
    auto* row = make_panel(parent, QStringLiteral("chk_auto_play_row"));
    auto* layout = bare_row(row);
    layout->addStretch(1);
    layout->addSpacing(level->sizeHint().width() + GAP);
    layout->addWidget(auto_play);
    layout->addSpacing(GAP);
    layout->addWidget(level);
    layout->addStretch(1);
    return row;
}

// The settings entries and the TV font slider, each after its label:
//   Start(s): [ ]  Play(s): [ ]  Reveal(s): [ ]
//   Fade In:  [ ]  Fade Out: [ ]
//   TV Font:  [slider       ]
QWidget* ControlWindowBuilder::settings_grid(QWidget* parent)
{
    auto* grid_panel = make_panel(parent, QStringLiteral("settings_grid"));
    auto* grid = new QGridLayout(grid_panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const auto add_label = [&](const QString& text, int row, int column, int above_below) {
        auto* label = make_label(grid_panel, QString(), text, QFont(), WHITE, PANEL_BG);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(padded(label, pad_y(above_below)), row, column);
        return label;
    };
    const struct
    {
        const char* label;
        const char* name;
        QString* field;
        int row, column, above_below;
    } entries[] = {
        { "Start(s):", "ent_start_offset", &app_.start_offset, 0, 0, 0 },
        { "Play(s):", "ent_play_duration", &app_.play_duration, 0, 2, 0 },
        { "Reveal(s):", "ent_reveal_time", &app_.reveal_time, 0, 4, 0 },
        { "Fade In:", "ent_fade_in_time", &app_.fade_in_time, 1, 0, 5 },
        { "Fade Out:", "ent_fade_out_time", &app_.fade_out_time, 1, 2, 5 },
    };
    for (const auto& e : entries) {
        QLabel* label = add_label(QLatin1String(e.label), e.row, e.column, e.above_below);
        QLineEdit* entry = make_entry(grid_panel, QLatin1String(e.name), e.field);
        label_control(label, entry);
        grid->addWidget(padded(entry, pad_x(5)), e.row, e.column + 1);
    }
    QLabel* tv_font_label = add_label(QStringLiteral("TV Font:"), 2, 0, 5);
    QWidget* tv_font = make_slider(
        grid_panel, QStringLiteral("slider_tv_font"), 30, 100, &app_.tv_font_size, PANEL_BG);
    label_control(tv_font_label, tv_font->findChild<QSlider*>());
    grid->addWidget(padded(tv_font, pad_y(5)), 2, 1, 1, 2, Qt::AlignLeft);
    return grid_panel;
}

// The history list box: six lines, newest first.
void ControlWindowBuilder::history(const Column& right)
{
    auto* history = new Hinted<QListWidget>(right.widget);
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
    app_.history_list = history;
    place(right.layout, history, pad_y(5));
}

// "4. TOOLS": "BINGO / PAUSE", "USER MANUAL", and "OPEN TV SCREEN" on the panel's bottom edge.
void ControlWindowBuilder::tools(const Column& right)
{
    QWidget* parent = right.widget;
    place(right.layout,
        make_label(parent, QStringLiteral("heading_tools"), QStringLiteral("4. TOOLS"),
            heading_font(), WHITE, PANEL_BG),
        pad_y(5), Qt::AlignHCenter);
    place(right.layout,
        button(
            parent, "btn_bingo", QStringLiteral("BINGO / PAUSE"),
            [app = &app_] { app->show_bingo_popup(); }, from_palette(TAVIX_PINK)),
        pad_y(10));
    place(right.layout,
        button(
            parent, "btn_user_manual", QStringLiteral("USER MANUAL"),
            [app = &app_] { app->show_manual(); }, QStringLiteral("#64748b")),
        pad_y(2));
    // Free space of a tall panel lies here, so "OPEN TV SCREEN" sits on the panel's bottom edge.
    right.layout->addStretch(1);
    place(right.layout,
        button(
            parent, "btn_open_tv", QStringLiteral("OPEN TV SCREEN"),
            [app = &app_] { app->open_second_screen(); }, from_palette(TAVIX_PURPLE)),
        pad_y(10));
}

} // namespace

QPushButton* TavixBingoApp::create_mac_button(
    QWidget* parent, const QString& text, std::function<void()> command, const QString& bg)
{
    return make_flat_button(parent, text, std::move(command), bg);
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
                current_game_mode == QLatin1String(mode) ? from_palette(TAVIX_PINK) : MODE_IDLE_BG);
    }
}

void TavixBingoApp::setup_ui()
{
    auto* central = make_panel(root, QStringLiteral("central"), NAVY);
    auto* bands = bare_column(central);
    root->setCentralWidget(central);

    ControlWindowBuilder window(*this);
    window.header(central, bands);
    window.stats_bar(central, bands);
    const ScrollingArea area = window.scrolling_area(central);
    window.library(area.left);
    window.printing(area.left);
    window.game_modes(area.right);
    // As soon as the three exist, the active pattern is marked.
    mark_mode_buttons();
    window.player(area.right);
    window.history(area.right);
    window.tools(area.right);

    area.scroll->setWidget(area.content);
    place(bands, area.scroll, { 20, 10, 20, 10 }, {}, 1);
}

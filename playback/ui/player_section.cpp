// "3. PLAYER CONTROLS": the settings grid, the now-playing text, "AUTO-PLAY" and "LEVEL", the
// transport buttons; the history list under them; the song counter and the countdown of the
// stats bar.
#include "common/brand.h"
#include "common/settings_model.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/playback_internals.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tunelot {

namespace {

const QString WHITE = QStringLiteral("white");

// The settings entries and the TV font slider, each after its label:
//   Start(s): [ ]  Play(s): [ ]  Reveal(s): [ ]
//   Fade In:  [ ]  Fade Out: [ ]
//   TV Font:  [slider       ]
QWidget* settings_grid(QWidget* parent, SettingsModel& settings)
{
    const QString bg = from_palette(PANEL_BG);
    auto* grid_panel = make_panel(parent, QStringLiteral("settings_grid"));
    auto* grid = new QGridLayout(grid_panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The label comes back rather than its padded wrapper, because the caller still has to tie it
    // to the control it names. The padding goes around the label only; the grid makes the whole
    // row as high as its tallest cell.
    const auto add_label = [&](const QString& text, int row, int column, int above_below) {
        auto* label = make_label(grid_panel, QString(), text, QFont(), WHITE, bg);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(padded(label, pad_y(above_below)), row, column);
        return label;
    };
    // One entry takes two grid columns, the label in `column` and the field in `column + 1`, so
    // callers pass 0, 2 and 4. An odd number would put a label in the same cell as another pair's
    // field.
    const auto add_entry
        = [&](const char* label_text, QLineEdit* entry, int row, int column, int above_below) {
              QLabel* label = add_label(QLatin1String(label_text), row, column, above_below);
              label_control(label, entry);
              grid->addWidget(padded(entry, pad_x(5)), row, column + 1);
          };
    // `field` is a pointer to a member of Settings, left as `auto` so that members of different
    // types can share this one helper.
    const auto entry = [&](const char* name, auto field) {
        return make_entry(grid_panel, QLatin1String(name), settings, field);
    };
    // An entry may hold no value. Without a start or a play time prefetch_next_song drops the clip
    // decoded ahead instead of asking for one; an empty fade-out counts there as 0 seconds, and an
    // empty reveal time gives a new song a delay of 0 ms.
    add_entry("Start(s):", entry("ent_start_offset", &Settings::start_offset), 0, 0, 0);
    add_entry("Play(s):", entry("ent_play_duration", &Settings::play_duration), 0, 2, 0);
    add_entry("Reveal(s):", entry("ent_reveal_time", &Settings::reveal_time), 0, 4, 0);
    add_entry("Fade In:", entry("ent_fade_in_time", &Settings::fade_in_time), 1, 0, 5);
    add_entry("Fade Out:", entry("ent_fade_out_time", &Settings::fade_out_time), 1, 2, 5);
    QLabel* tv_font_label = add_label(QStringLiteral("TV Font:"), 2, 0, 5);
    QWidget* tv_font = make_slider(grid_panel, QStringLiteral("slider_tv_font"), 30, 100, settings,
        &Settings::tv_font_size, bg);
    // findChild looks only below the widget it is called on: make_slider returns a container, and
    // the label must be tied to the QSlider inside it.
    label_control(tv_font_label, tv_font->findChild<QSlider*>());
    // One row high and two columns wide, the slider runs under the first entry and the "Play(s):"
    // label, so its width does not have to fit into column 1 alone.
    grid->addWidget(padded(tv_font, pad_y(5)), 2, 1, 1, 2, Qt::AlignLeft);
    return grid_panel;
}

// "AUTO-PLAY" in the middle of the column as it always was, "LEVEL" to its right. Even
// loudness leaves the song playing as it is; the clip decoded ahead for the next one is made
// again to suit.
QWidget* auto_play_row(QWidget* parent, SettingsModel& settings, std::function<void()> relevel)
{
    const QString bg = from_palette(PANEL_BG);
    auto* auto_play = new QCheckBox(QStringLiteral("AUTO-PLAY"), parent);
    auto_play->setObjectName(QStringLiteral("chk_auto_play"));
    colour_indicator(auto_play, bg);
    bind_check(auto_play, settings, &Settings::auto_play_active);

    auto* level = new QCheckBox(QStringLiteral("LEVEL"), parent);
    level->setObjectName(QStringLiteral("chk_level"));
    colour_indicator(level, bg);
    bind_check(level, settings, &Settings::level_active);
    level->setAccessibleName(QStringLiteral("LEVEL"));
    level->setAccessibleDescription(QStringLiteral("Play every song at the same loudness"));
    level->setToolTip(
        QStringLiteral("Play every song at the same loudness, from the next song on"));
    // Connected after bind_check because prefetch_next_song reads level_active back from the
    // settings: Qt calls the slots of a signal in the order they were connected, so the new state
    // has to be stored before this one runs.
    QObject::connect(level, &QCheckBox::toggled, level, std::move(relevel));

    // A gap as wide as "LEVEL" on the left keeps "AUTO-PLAY" exactly where it would be alone.
    constexpr int GAP = 20;
    auto* row = make_panel(parent, QStringLiteral("chk_auto_play_row"));
    auto* layout = bare_row(row);
    layout->addStretch(1);
    // With "LEVEL" 60 pixels wide, 60 + 20 = 80 lie to the left of "AUTO-PLAY" and 20 + 60 = 80 to
    // its right; the two equal stretches share what is left. The hint is read once, so the text
    // has to be set before this.
    layout->addSpacing(level->sizeHint().width() + GAP);
    layout->addWidget(auto_play);
    layout->addSpacing(GAP);
    layout->addWidget(level);
    layout->addStretch(1);
    return row;
}

} // namespace

// The parent owns the label and the caller places it; the controller only keeps a pointer for
// show_counter, which does nothing while that is null. The zeros stand until the first count is
// shown.
QLabel* PlaybackController::make_song_counter(QWidget* parent)
{
    widgets_->song_counter = make_label(parent, QStringLiteral("lbl_song_counter"),
        QStringLiteral("Song: 0 / 0"), arial(14, true), WHITE, from_palette(TAVIX_NAVY));
    return widgets_->song_counter;
}

QLabel* PlaybackController::make_countdown(QWidget* parent)
{
    widgets_->countdown
        = make_label(parent, QStringLiteral("lbl_countdown"), QStringLiteral("TIMER: 00.0"),
            arial(24, true), from_palette(TAVIX_YELLOW), from_palette(TAVIX_NAVY));
    return widgets_->countdown;
}

// Each place call adds below the one before, so their order is the order on screen. Run this
// before a song starts or a round is restored: show_play_button and restore pass the button
// pointers on without the null test that the labels get.
void PlaybackController::build_section(const Column& right)
{
    QWidget* parent = right.widget;
    const QString bg = from_palette(PANEL_BG);
    place(right.layout,
        make_label(parent, QStringLiteral("heading_player"), QStringLiteral("3. PLAYER CONTROLS"),
            heading_font(), WHITE, bg),
        pad_y(10), Qt::AlignHCenter);

    auto* settings_row = make_panel(parent, QStringLiteral("settings_row"));
    auto* settings_layout = bare_row(settings_row);
    settings_layout->addWidget(settings_grid(settings_row, settings_));
    settings_layout->addStretch(1);
    place(right.layout, settings_row, pad_y(5));

    auto* now_playing = new WrappedLabel(QStringLiteral("READY"), 400, parent);
    now_playing->setObjectName(QStringLiteral("lbl_now_playing"));
    now_playing->setFont(arial(18, true));
    now_playing->setStyleSheet(label_style(from_palette(TAVIX_GREEN), bg));
    widgets_->now_playing = now_playing;
    place(right.layout, now_playing, pad_y(15), Qt::AlignHCenter);

    // The lambda holds the controller while the connection belongs to the check box, so the
    // controller must still exist whenever "LEVEL" can be toggled.
    place(right.layout, auto_play_row(parent, settings_, [this] { prefetch_next_song(); }), {});

    Widgets& w = *widgets_;
    // Kept in the widgets because its text and colour follow the play state: PAUSE in orange while
    // a song sounds, RESUME in green while it is held.
    w.play_pause = named_button(
        parent, "btn_play_pause", QStringLiteral("PLAY / PAUSE"),
        [this] { toggle_play_pause(false); }, from_palette(TAVIX_GREEN));
    w.next = named_button(
        parent, "btn_next", QStringLiteral("NEXT SONG >>"), [this] { play_next_song(); },
        from_palette(TAVIX_BLUE));
    place(right.layout,
        button_row(parent, QStringLiteral("transport_row"), { w.play_pause, w.next }, 5),
        pad_y(10));

    auto* stop = named_button(
        parent, "btn_stop", QStringLiteral("STOP"), [this] { stop_audio(); },
        from_palette(TAVIX_ORANGE));
    // The text and colour match is_muted_ being false at the start; restore changes them only when
    // the saved talk-over state differs from the present one.
    w.mute = named_button(
        parent, "btn_mute", QStringLiteral("TALKOVER"), [this] { toggle_mute(); },
        from_palette(TAVIX_YELLOW));
    place(right.layout, button_row(parent, QStringLiteral("stop_row"), { stop, w.mute }, 5),
        pad_y(5));
}

// The history list box: six lines, newest first.
void PlaybackController::build_history(const Column& right)
{
    auto* history = new Hinted<QListWidget>(right.widget);
    history->setObjectName(QStringLiteral("history_list"));
    history->setFont(arial(11, false));
    // The list takes no keyboard focus by click or Tab, so keys stay with the other controls; the
    // loudness tooltips of its entries still work.
    history->setFocusPolicy(Qt::NoFocus);
    history->setSelectionMode(QAbstractItemView::NoSelection);
    history->setStyleSheet(QStringLiteral("QListWidget { background-color: #0f172a; color: white; "
                                          "border: 1px solid #334155; }"));
    history->hint = [](const QListWidget& view) {
        // Six lines of text, twenty characters wide (the list grows with the panel).
        const QFontMetrics metrics = view.fontMetrics();
        const int frame = 2 * view.frameWidth();
        // With a line height of 17, an average character of 7 and a frame of 1 on each side, this
        // gives 20 * 7 + 2 = 142 by 6 * 19 + 2 = 116 pixels.
        return QSize(20 * metrics.averageCharWidth() + frame, 6 * (metrics.height() + 2) + frame);
    };
    // The height stays at the hint's six lines however tall the column gets, and older entries are
    // reached by scrolling; only the width grows.
    history->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    history->setAccessibleName(QStringLiteral("History"));
    // Until this is set, on_history_entered drops what it is given; the next game selected fills
    // the list again from the round's own history.
    widgets_->history = history;
    place(right.layout, history, pad_y(5));
}

} // namespace tunelot

// "3. PLAYER CONTROLS": the settings grid, the now-playing text, "AUTO-PLAY" and "LEVEL", the
// transport buttons; the history list under them; the song counter and the countdown of the
// stats bar. Each widget's texts and colours are set in one place, from what it follows.
#include "playback/ui/player_section.h"

#include "common/brand.h"
#include "common/settings_model.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"
#include "round/round.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tunelot {

namespace {

const QString WHITE = QStringLiteral("white");
const QString COUNTDOWN_IDLE = QStringLiteral("TIMER: 00.0");

// What the play/pause button says: what a press does now. Ended keeps "PAUSE": a press pauses
// there too, and the next resume ends the song again at once.
struct ButtonLook
{
    QString text;
    const char* bg;
};

ButtonLook play_button_look(PlayState state)
{
    switch (state) {
    case PlayState::Idle:
        return { QStringLiteral("PLAY"), TAVIX_GREEN };
    case PlayState::Paused:
        return { QStringLiteral("RESUME"), TAVIX_GREEN };
    case PlayState::Starting:
    case PlayState::Playing:
    case PlayState::Ended:
        break;
    }
    return { QStringLiteral("PAUSE"), TAVIX_ORANGE };
}

ButtonLook talk_over_look(bool on)
{
    return on ? ButtonLook { QStringLiteral("UNMUTE"), TAVIX_RED }
              : ButtonLook { QStringLiteral("TALKOVER"), TAVIX_YELLOW };
}

// Sets the text colour in a widget's style sheet and leaves every other property as it is.
QString with_text_colour(QString sheet, const QString& colour)
{
    static const QRegularExpression property(QStringLiteral(R"((?<![-\w])color\s*:[^;}]*)"));
    const QString declaration = QStringLiteral("color: ") + colour;
    if (sheet.contains(property))
        return sheet.replace(property, declaration);
    if (sheet.contains(u'{'))
        return sheet + QStringLiteral(" QLabel { ") + declaration + QStringLiteral("; }");
    if (!sheet.trimmed().isEmpty() && !sheet.trimmed().endsWith(u';'))
        sheet += u';';
    return sheet + declaration + u';';
}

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
    const auto add_label = [&](const QString& text, int row, int column, int above_below) {
        auto* label = make_label(grid_panel, QString(), text, QFont(), WHITE, bg);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(padded(label, pad_y(above_below)), row, column);
        return label;
    };
    const auto add_entry
        = [&](const char* label_text, QLineEdit* entry, int row, int column, int above_below) {
              QLabel* label = add_label(QLatin1String(label_text), row, column, above_below);
              label_control(label, entry);
              grid->addWidget(padded(entry, pad_x(5)), row, column + 1);
          };
    const auto entry = [&](const char* name, auto field, EntryRange range) {
        return make_entry(grid_panel, QLatin1String(name), settings, field, range);
    };
    // Seconds: a start up to an hour into a song, a play time of a second to an hour, a reveal
    // within the hour, fades of up to a minute.
    add_entry(
        "Start(s):", entry("ent_start_offset", &Settings::start_offset, { 0, 3600 }), 0, 0, 0);
    add_entry(
        "Play(s):", entry("ent_play_duration", &Settings::play_duration, { 1, 3600 }), 0, 2, 0);
    add_entry("Reveal(s):", entry("ent_reveal_time", &Settings::reveal_time, { 0, 3600 }), 0, 4, 0);
    add_entry("Fade In:", entry("ent_fade_in_time", &Settings::fade_in_time, { 0, 60 }), 1, 0, 5);
    add_entry(
        "Fade Out:", entry("ent_fade_out_time", &Settings::fade_out_time, { 0, 60 }), 1, 2, 5);
    QLabel* tv_font_label = add_label(QStringLiteral("TV Font:"), 2, 0, 5);
    QWidget* tv_font = make_slider(grid_panel, QStringLiteral("slider_tv_font"), 30, 100, settings,
        &Settings::tv_font_size, bg);
    label_control(tv_font_label, tv_font->findChild<QSlider*>());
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

// Whether the keyboard is in a text entry, where every key is text and none is a command.
bool typing_somewhere()
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        return combo->isEditable();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)
        || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

// A key of the transport in the control window. Held down, it acts once; it does nothing once
// `context` (the player's widgets, with playback) has gone.
void add_key(
    QWidget* window, QObject* context, const QKeySequence& key, std::function<void()> command)
{
    auto* shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, context, [command = std::move(command)] {
        if (!typing_somewhere())
            command();
    });
}

} // namespace

// The transport's keys, for a host with a hand on the keyboard across the room's noise: Space
// plays and pauses, N starts the next song, T switches talk-over (and the keyboard's media
// keys do the first two). None of them destroys anything, and none acts while the keyboard is
// in a text entry; the buttons name their keys in their tooltips.
void PlayerSection::add_transport_keys(QWidget* window)
{
    play_pause_->setToolTip(QStringLiteral("Play or pause the song (key: Space)"));
    next_->setToolTip(QStringLiteral("Start the next song (key: N)"));
    mute_->setToolTip(QStringLiteral("Talk-over: the music at a tenth while you speak (key: T)"));
    PlaybackController* playback = &playback_;
    const auto play_pause = [playback] { playback->play_or_pause(); };
    const auto next = [playback] { playback->play_next_song(); };
    add_key(window, this, QKeySequence(Qt::Key_Space), play_pause);
    add_key(window, this, QKeySequence(Qt::Key_MediaTogglePlayPause), play_pause);
    add_key(window, this, QKeySequence(Qt::Key_N), next);
    add_key(window, this, QKeySequence(Qt::Key_MediaNext), next);
    add_key(window, this, QKeySequence(Qt::Key_T), [playback] { playback->toggle_mute(); });
}

PlayerSection::PlayerSection(PlaybackController& playback, const Round& round,
    SettingsModel& settings, QWidget* window, QObject* parent)
    : QObject(parent)
    , playback_(playback)
    , round_(round)
    , settings_(settings)
    , window_(window)
{
    follow();
}

void PlayerSection::follow()
{
    connect(
        &playback_, &PlaybackController::play_state_changed, this, &PlayerSection::show_play_state);
    connect(
        &playback_, &PlaybackController::talk_over_changed, this, &PlayerSection::show_talk_over);
    connect(&playback_, &PlaybackController::now_playing_changed, this,
        &PlayerSection::show_now_playing);
    connect(
        &playback_, &PlaybackController::countdown_changed, this, &PlayerSection::show_countdown);
    // The history and the counter start again with every game, and with Stop.
    connect(&round_, &Round::game_selected, this, [this] {
        show_history();
        show_counter();
    });
    connect(&round_, &Round::round_ended, this, [this](RoundEnd why) {
        if (why != RoundEnd::Stopped)
            return;
        show_history();
        show_counter();
    });
    connect(&round_, &Round::history_entered, this, &PlayerSection::add_to_history);
}

void PlayerSection::show_play_state(PlayState state)
{
    const ButtonLook look = play_button_look(state);
    show_button(play_pause_, look.text, look.bg);
}

void PlayerSection::show_talk_over(bool on)
{
    const ButtonLook look = talk_over_look(on);
    show_button(mute_, look.text, look.bg);
}

// The line's text in TAVIX_GREEN.
void PlayerSection::show_now_playing(NowPlaying what, const QString& title)
{
    if (!now_playing_)
        return;
    switch (what) {
    case NowPlaying::Ready:
        now_playing_->setText(QStringLiteral("READY"));
        break;
    case NowPlaying::Playing:
        // The counter follows the songs taken, one at each start.
        show_counter();
        now_playing_->setText(QStringLiteral("PLAYING: ") + title);
        break;
    case NowPlaying::NotPlayed:
        now_playing_->setText(QStringLiteral("NOT PLAYED: ") + title);
        break;
    }
    const QString sheet
        = with_text_colour(now_playing_->styleSheet(), QString::fromLatin1(TAVIX_GREEN));
    if (sheet != now_playing_->styleSheet())
        now_playing_->setStyleSheet(sheet);
}

void PlayerSection::show_countdown(std::optional<double> seconds_left)
{
    if (countdown_)
        countdown_->setText(seconds_left
                ? QStringLiteral("TIMER: ") + QString::number(*seconds_left, 'f', 1)
                : COUNTDOWN_IDLE);
}

void PlayerSection::show_counter()
{
    if (song_counter_)
        song_counter_->setText(
            QStringLiteral("Song: %1 / %2").arg(round_.song_counter()).arg(round_.song_total()));
}

void PlayerSection::show_history()
{
    if (!history_)
        return;
    history_->clear();
    history_->addItems(history_texts(round_.played_history()));
}

void PlayerSection::add_to_history(const HistoryEntry& entry)
{
    if (!history_)
        return;
    history_->insertItem(0, history_entry_text(entry));
    // How loud the song was and what LEVEL did to it, for the host who wonders.
    if (!playback_.current_song_loudness().isEmpty())
        history_->item(0)->setToolTip(playback_.current_song_loudness());
}

QLabel* PlayerSection::make_song_counter(QWidget* parent)
{
    song_counter_ = make_label(parent, QStringLiteral("lbl_song_counter"),
        QStringLiteral("Song: 0 / 0"), arial(14, true), WHITE, from_palette(TAVIX_NAVY));
    return song_counter_;
}

QLabel* PlayerSection::make_countdown(QWidget* parent)
{
    countdown_ = make_label(parent, QStringLiteral("lbl_countdown"), COUNTDOWN_IDLE,
        arial(24, true), from_palette(TAVIX_YELLOW), from_palette(TAVIX_NAVY));
    return countdown_;
}

void PlayerSection::build_section(const Column& right)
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
    now_playing_ = now_playing;
    place(right.layout, now_playing, pad_y(15), Qt::AlignHCenter);

    PlaybackController* playback = &playback_;
    place(right.layout,
        auto_play_row(parent, settings_, [playback] { playback->prefetch_next_song(); }), {});

    // "PLAY / PAUSE" until the first change of the play state.
    play_pause_ = named_button(
        parent, "btn_play_pause", QStringLiteral("PLAY / PAUSE"),
        [playback] { playback->play_or_pause(); }, from_palette(TAVIX_GREEN));
    next_ = named_button(
        parent, "btn_next", QStringLiteral("NEXT SONG >>"),
        [playback] { playback->play_next_song(); }, from_palette(TAVIX_BLUE));
    place(right.layout,
        button_row(parent, QStringLiteral("transport_row"), { play_pause_, next_ }, 5), pad_y(10));

    auto* stop = named_button(
        parent, "btn_stop", QStringLiteral("STOP"), [playback] { playback->ask_stop_and_reset(); },
        from_palette(TAVIX_ORANGE));
    const ButtonLook talk_over = talk_over_look(false);
    mute_ = named_button(
        parent, "btn_mute", talk_over.text, [playback] { playback->toggle_mute(); },
        from_palette(talk_over.bg));
    place(
        right.layout, button_row(parent, QStringLiteral("stop_row"), { stop, mute_ }, 5), pad_y(5));
    // The section is built before it is placed in the window: the keys belong to the window.
    add_transport_keys(window_ ? window_->window() : parent->window());
}

// The history list box: six lines, newest first.
void PlayerSection::build_history(const Column& right)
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
    history_ = history;
    place(right.layout, history, pad_y(5));
}

} // namespace tunelot

// The child of the resume test: the program's own start (main.cpp's and run_program's steps,
// without a command line of the program's own) driven through the real widgets, reporting the
// round on stdout as "key: value" lines.
//   resume_driver drive   selects the first game, sets DOUBLE, starts three songs, pauses the
//                         third, reports "ready" and waits to be killed.
//   resume_driver resume  answers "Resume Game" with yes, reports the round, presses
//                         PLAY / PAUSE, then NEXT SONG >>, reports again and ends.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/ui/host_dialogs.h"
#include "playback/ui/playback_controller.h"
#include "round/round.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cstdio>

using namespace tunelot;

namespace {

void say(const QString& key, const QString& value)
{
    std::printf("%s: %s\n", qPrintable(key), qPrintable(value));
    std::fflush(stdout);
}

// Answers only "Resume Game" (yes); every other question is a failure of the test: No.
class DriverDialogs final : public HostDialogs
{
public:
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override
    {
        say(QStringLiteral("question"), title + QStringLiteral(" | ") + text);
        return title == QStringLiteral("Resume Game");
    }
    std::optional<QString> ask_text(
        QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<long long> ask_integer(
        QWidget*, const QString&, const QString&, long long, long long) override
    {
        return std::nullopt;
    }
    std::optional<QString> choose_folder(QWidget*) override { return std::nullopt; }
    void info(QWidget*, const QString& title, const QString& text) override { shown(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        shown(title, text);
    }
    void error(QWidget*, const QString& title, const QString& text) override { shown(title, text); }
    std::unique_ptr<HostProgress> begin_progress(QWidget*, const QString&) override
    {
        return nullptr;
    }

private:
    static void shown(const QString& title, const QString& text)
    {
        say(QStringLiteral("message"), title + QStringLiteral(" | ") + text);
    }
};

// Runs the event loop until pred holds (or 10 s pass).
template <class Pred> bool wait_for(Pred pred)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QPushButton* button(QMainWindow& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}

QString label_text(QMainWindow& window, const char* name)
{
    auto* label = window.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("(no label)");
}

void report(QMainWindow& window, const TavixBingoApp& app)
{
    const Round& round = app.round();
    say(QStringLiteral("counter"), label_text(window, "lbl_song_counter"));
    QStringList rows;
    if (auto* history = window.findChild<QListWidget*>(QStringLiteral("history_list")))
        for (int i = 0; i < history->count(); ++i)
            rows.append(history->item(i)->text());
    say(QStringLiteral("history"), rows.join(QStringLiteral(" | ")));
    say(QStringLiteral("history_field"),
        history_texts(round.played_history()).join(QStringLiteral(" | ")));
    QStringList played(round.played_song_titles().begin(), round.played_song_titles().end());
    played.sort();
    say(QStringLiteral("played"), played.join(QStringLiteral(" | ")));
    say(QStringLiteral("mode"), round.pattern().name);
    say(QStringLiteral("double_button"),
        button(window, "btn_double")
                ->styleSheet()
                .contains(QStringLiteral("#EC4899"), Qt::CaseInsensitive)
            ? QStringLiteral("pink")
            : QStringLiteral("grey"));
    QStringList queue;
    for (const int position : round.play_queue())
        queue.append(QString::number(position));
    say(QStringLiteral("queue"), queue.join(u','));
    say(QStringLiteral("current"), round.current_song().value_or(QStringLiteral("(none)")));
    say(QStringLiteral("now_playing"), label_text(window, "lbl_now_playing"));
    say(QStringLiteral("button"), button(window, "btn_play_pause")->text());
    say(QStringLiteral("paused"), QString::number(round.is_paused()));
    say(QStringLiteral("mixer_paused"), QString::number(Mix_PausedMusic()));
    say(QStringLiteral("mixer_playing"), QString::number(Mix_PlayingMusic()));
    say(QStringLiteral("remaining"), QString::number(app.playback().remaining_play_time(), 'f', 3));
}

// The song's sound has begun (its clip decoded and handed to the mixer).
bool song_sounding(const TavixBingoApp& app)
{
    return app.round().is_playing() && !app.playback().song_start_pending();
}

void drive(QMainWindow& window, TavixBingoApp& app)
{
    // The fixtures last seconds: every song from its beginning, for longer than it lasts.
    window.findChild<QLineEdit*>(QStringLiteral("ent_start_offset"))->setText(QStringLiteral("0"));
    window.findChild<QLineEdit*>(QStringLiteral("ent_play_duration"))
        ->setText(QStringLiteral("30"));
    auto* selector = window.findChild<QComboBox*>(QStringLiteral("game_selector"));
    selector->setCurrentIndex(0);
    Q_EMIT selector->activated(0);
    button(window, "btn_double")->click();
    for (int song = 0; song < 3; ++song) {
        button(window, "btn_next")->click();
        wait_for([&] { return song_sounding(app); });
        wait_for([&] { return !app.background_work_pending(); });
    }
    // Some of the third song heard: its countdown has shown a time below the full play time.
    wait_for([&] {
        const QString shown = label_text(window, "lbl_countdown");
        return shown.startsWith(QStringLiteral("TIMER: ")) && shown.mid(7).toDouble() < 29.4;
    });
    button(window, "btn_play_pause")->click();
    wait_for([&] { return !app.background_work_pending(); });
    report(window, app);
    say(QStringLiteral("ready"), QStringLiteral("yes"));
    // Killed here by the test, as a crash or a power cut would end it.
}

void resume(QMainWindow& window, TavixBingoApp& app)
{
    wait_for([&] {
        return app.round().current_song().has_value() && !app.playback().resume_clip_pending();
    });
    report(window, app);
    const double left = app.playback().remaining_play_time();
    button(window, "btn_play_pause")->click();
    // Some of the song heard again: the countdown has gone below the time that was left.
    wait_for([&] {
        const QString shown = label_text(window, "lbl_countdown");
        return shown.startsWith(QStringLiteral("TIMER: ")) && shown.mid(7).toDouble() < left - 0.2;
    });
    say(QStringLiteral("after_play_mixer_paused"), QString::number(Mix_PausedMusic()));
    say(QStringLiteral("after_play_mixer_playing"), QString::number(Mix_PlayingMusic()));
    say(QStringLiteral("after_play_countdown"), label_text(window, "lbl_countdown"));
    say(QStringLiteral("before_play_remaining"), QString::number(left, 'f', 3));
    const int song_id = app.round().current_song_id();
    button(window, "btn_next")->click();
    wait_for([&] { return app.round().current_song_id() != song_id && song_sounding(app); });
    say(QStringLiteral("next_current"),
        app.round().current_song().value_or(QStringLiteral("(none)")));
    say(QStringLiteral("next_counter"), label_text(window, "lbl_song_counter"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunelot"));
    const bool driving = argc > 1 && qstrcmp(argv[1], "drive") == 0;
    DriverDialogs dialogs;
    // run_program's steps, keeping the application object at hand.
    const std::optional<ProgramPaths> paths = settle_program_paths(resource_folder());
    if (!paths)
        return 2;
    if (const auto missing = check_facilities()) {
        say(QStringLiteral("missing"), *missing);
        return 3;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QMainWindow window;
    TavixBingoApp app(&window, *paths, &dialogs);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        if (driving) {
            drive(window, app);
            return; // the loop runs on until the kill
        }
        resume(window, app);
        QApplication::quit();
    });
    QTimer::singleShot(30000, [] { QApplication::exit(4); });
    return QApplication::exec();
}

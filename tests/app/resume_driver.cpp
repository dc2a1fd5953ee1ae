// The child of the resume test: the program's own start (main.cpp's and run_program's steps,
// without a command line of the program's own) driven through the real widgets, reporting the
// round on stdout as "key: value" lines.
//   resume_driver drive   selects the first game, sets DOUBLE, starts three songs, pauses the
//                         third, reports "ready" and waits to be killed.
//   resume_driver resume  answers "Resume Game" with yes, reports the round, presses
//                         PLAY / PAUSE, then NEXT SONG >>, reports again and ends.
#include "common/ui/host_dialogs.h"
#include "app/startup.h"
#include "app/tavix_bingo_app.h"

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

void report(const TavixBingoApp& app)
{
    say(QStringLiteral("counter"), app.lbl_song_counter->text());
    QStringList rows;
    for (int i = 0; i < app.history_list->count(); ++i)
        rows.append(app.history_list->item(i)->text());
    say(QStringLiteral("history"), rows.join(QStringLiteral(" | ")));
    say(QStringLiteral("history_field"), app.played_history.join(QStringLiteral(" | ")));
    QStringList played(app.played_song_titles.begin(), app.played_song_titles.end());
    played.sort();
    say(QStringLiteral("played"), played.join(QStringLiteral(" | ")));
    say(QStringLiteral("mode"), app.current_game_mode);
    say(QStringLiteral("double_button"),
        app.btn_double->styleSheet().contains(QStringLiteral("#EC4899"), Qt::CaseInsensitive)
            ? QStringLiteral("pink")
            : QStringLiteral("grey"));
    QStringList queue;
    for (const int position : app.play_queue)
        queue.append(QString::number(position));
    say(QStringLiteral("queue"), queue.join(u','));
    say(QStringLiteral("current"), app.current_song.value_or(QStringLiteral("(none)")));
    say(QStringLiteral("now_playing"), app.lbl_now_playing->text());
    say(QStringLiteral("button"), app.btn_play_pause->text());
    say(QStringLiteral("paused"), QString::number(app.is_paused));
    say(QStringLiteral("mixer_paused"), QString::number(Mix_PausedMusic()));
    say(QStringLiteral("mixer_playing"), QString::number(Mix_PlayingMusic()));
    say(QStringLiteral("remaining"), QString::number(app.remaining_play_time, 'f', 3));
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
        wait_for([&] { return app.is_playing && !app.song_start_pending(); });
        wait_for([&] { return !app.background_work_pending(); });
    }
    QElapsedTimer heard;
    heard.start();
    wait_for([&] { return heard.elapsed() > 600; });
    button(window, "btn_play_pause")->click();
    wait_for([&] { return !app.background_work_pending(); });
    report(app);
    say(QStringLiteral("ready"), QStringLiteral("yes"));
    // Killed here by the test, as a crash or a power cut would end it.
}

void resume(QMainWindow& window, TavixBingoApp& app)
{
    wait_for([&] { return app.current_song.has_value() && !app.resume_clip_pending(); });
    report(app);
    const double left = app.remaining_play_time;
    button(window, "btn_play_pause")->click();
    QElapsedTimer played;
    played.start();
    wait_for([&] { return played.elapsed() > 400; });
    say(QStringLiteral("after_play_mixer_paused"), QString::number(Mix_PausedMusic()));
    say(QStringLiteral("after_play_mixer_playing"), QString::number(Mix_PlayingMusic()));
    say(QStringLiteral("after_play_countdown"), app.lbl_countdown->text());
    say(QStringLiteral("before_play_remaining"), QString::number(left, 'f', 3));
    button(window, "btn_next")->click();
    wait_for([&] { return app.is_playing && !app.song_start_pending(); });
    say(QStringLiteral("next_current"), app.current_song.value_or(QStringLiteral("(none)")));
    say(QStringLiteral("next_counter"), app.lbl_song_counter->text());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunelot"));
    const bool driving = argc > 1 && qstrcmp(argv[1], "drive") == 0;
    DriverDialogs dialogs;
    // run_program's steps, keeping the application object at hand.
    if (!init_program_values())
        return 2;
    if (const auto missing = check_facilities()) {
        say(QStringLiteral("missing"), *missing);
        return 3;
    }
    LIBRARIES_OK = true;
    TAG_READER_OK = tag_reader_available();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QMainWindow window;
    TavixBingoApp app(&window, &dialogs);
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

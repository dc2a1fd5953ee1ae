// The playback tests' consoles and steps (mixer on the dummy driver). PlayerTest builds what
// playback is: the round, the settings, the real mixer, the playback controller and the player's
// widgets in a window of their own. PlaybackTest builds the whole console, for what crosses
// features (the library, the guest screen, the journal, the cards). Both offer the same steps:
// a small game of real song files, short settings, the play widgets at hand.
#pragma once

#include "common/brand.h"
#include "common/settings_model.h"
#include "common/ui/widgets.h"
#include "playback/audio.h"
#include "playback/ui/player_section.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fixture_songs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <SDL_mixer.h>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tunelot::testing {

// Playback with its real dependencies and nothing else. What the composition root wires into it
// from other features (the guest screen's opening and closing) a test tells it itself.
class PlayerRig : public ConsoleTest
{
protected:
    void TearDown() override
    {
        close_console();
        TempHomeTest::TearDown();
    }
    QWidget* console_window() const override { return window.get(); }
    SettingsModel& console_settings() const override { return *settings_; }

    // The device opens as the console's does; without it there is no music player.
    void make_console()
    {
        window = std::make_unique<QMainWindow>();
        settings_ = std::make_unique<SettingsModel>();
        round_ = std::make_unique<Round>();
        audio_ = std::make_unique<AudioOutput>(
            paths().resource_path(QStringLiteral("win.wav")), paths().win_sound_path);
        playback_ = std::make_unique<PlaybackController>(
            *round_, *settings_, dialogs, audio_->music(), window.get());
        player_ = std::make_unique<PlayerSection>(*playback_, *round_, *settings_, window.get());
        auto* central = new QWidget(window.get());
        auto* layout = new QVBoxLayout(central);
        window->setCentralWidget(central);
        layout->addWidget(player_->make_song_counter(central));
        layout->addWidget(player_->make_countdown(central));
        const Column column { central, layout };
        player_->build_section(column);
        player_->build_history(column);
    }
    // Playback goes first, as in the console; the window last.
    void close_console()
    {
        player_.reset();
        playback_.reset();
        audio_.reset();
        round_.reset();
        settings_.reset();
        window.reset();
    }
    bool audio_enabled() const { return audio_->enabled(); }
    Round& round() const { return *round_; }
    PlaybackController& playback() const { return *playback_; }
    // The guest screen opened or closed, as the composition root tells playback.
    void guest_screen_open(bool open) { playback().set_guest_screen_open(open); }

    // A game of these songs chosen, its songs queued in list order.
    void select_game(const QString& name, const SongList& songs)
    {
        round().set_play_order(in_list_order);
        round().select_game(name, std::make_shared<SongList>(songs));
    }

private:
    std::unique_ptr<SettingsModel> settings_;
    std::unique_ptr<Round> round_;
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<PlaybackController> playback_;
    std::unique_ptr<PlayerSection> player_;
};

// The steps of the playback tests over either console.
template <class Console> class PlaybackSteps : public Console
{
protected:
    static QString song_file(const char* name) { return fixture_song(name); }
    // Songs of these titles, their files cycling through the fixtures.
    static SongList songs_titled(const QStringList& titles) { return songs_on_fixtures(titles); }

    // The short settings of the playback tests: play 5 s, start 0, no fades, reveal 15 s,
    // AUTO-PLAY off.
    void short_settings()
    {
        this->set(&Settings::play_duration, QStringLiteral("5"));
        this->set(&Settings::start_offset, QStringLiteral("0"));
        this->set(&Settings::fade_in_time, QStringLiteral("0"));
        this->set(&Settings::fade_out_time, QStringLiteral("0"));
        this->set(&Settings::reveal_time, QStringLiteral("15"));
        this->set(&Settings::auto_play_active, false);
    }

    int count(const QString& kind) const { return int(this->dialogs.of_kind(kind).size()); }

    // A file under the temporary home with the given bytes.
    QString make_file(const QString& name, const QByteArray& bytes) const
    {
        const QString path = QDir(this->home()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Ends the current song's play time through the real countdown path: a run with no time
    // left expires at once.
    void end_play_time()
    {
        this->playback().end_play_time_now();
        EXPECT_TRUE(wait_until([&] { return !this->round().is_playing(); }));
    }

    QString countdown_text() const { return this->text_of("lbl_countdown"); }
    QPushButton* play_button() const { return this->button("btn_play_pause"); }
    QListWidget* history_list() const
    {
        return this->template control<QListWidget>("history_list");
    }
    void expect_button(QPushButton* button, const QString& text, const char* colour) const
    {
        EXPECT_EQ(button->text(), text);
        EXPECT_EQ(button_background(button), QString::fromLatin1(colour));
    }

    // Waits until a song start has its clip: the song has begun, failed, or waits on a pause.
    bool settle_start() const
    {
        return wait_until([&] {
            return !this->playback().song_start_pending()
                || (this->playback().song_start_held() && this->playback().song_start_ready());
        });
    }
    // Waits, without running the event loop, until the clip decoded ahead is ready.
    bool prefetch_ready() const
    {
        MusicPlayer* music = this->playback().music();
        const ClipJob* job = music ? music->clips().prefetched() : nullptr;
        QElapsedTimer clock;
        clock.start();
        while (job && !job->is_ready() && clock.elapsed() < 3000)
            QThread::msleep(2);
        return job && job->is_ready();
    }
    // "NEXT SONG >>" with the clip decoded ahead, so the song starts before the call returns and
    // the event loop has not run meanwhile.
    void next_song_at_once()
    {
        this->playback().prefetch_next_song();
        ASSERT_TRUE(prefetch_ready());
        this->playback().play_next_song();
        ASSERT_FALSE(this->playback().song_start_pending());
    }
    // "NEXT SONG >>" and the wait for its clip.
    void next_song()
    {
        this->playback().play_next_song();
        EXPECT_TRUE(settle_start());
    }
};

class PlayerTest : public PlaybackSteps<PlayerRig>
{
protected:
    // Playback over a game "Friday" whose songs have these titles, queued in list order, with
    // the short settings.
    void make_player(const QStringList& titles) { make_player_of(songs_titled(titles)); }
    void make_player_of(const SongList& songs)
    {
        make_console();
        EXPECT_TRUE(audio_enabled());
        short_settings();
        select_game(QStringLiteral("Friday"), songs);
    }
    // Closes the console, so that the next case starts afresh, with nothing shown yet.
    void next_case()
    {
        close_console();
        dialogs.shown.clear();
        dialogs.yes_no.clear();
    }
};

class PlaybackTest : public PlaybackSteps<AppTest>
{
protected:
    // The console with a selected game "Friday" whose songs have these titles, queued in list
    // order, and the short settings.
    TavixBingoApp& make_player(const QStringList& titles, bool real_dialogs = false)
    {
        auto& a = make_app(real_dialogs);
        EXPECT_TRUE(a.audio_enabled());
        short_settings();
        add_and_select_game(QStringLiteral("Friday"), songs_titled(titles));
        return a;
    }
    // Closes the console and forgets the round it kept for the next start, so that the next
    // case starts afresh, with nothing shown yet.
    void next_case()
    {
        close_app();
        QFile::remove(paths().show_state_file);
        dialogs.shown.clear();
        dialogs.yes_no.clear();
    }
};

} // namespace tunelot::testing

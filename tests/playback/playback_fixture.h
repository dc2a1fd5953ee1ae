// The console with a small game of real song files, short settings and the play widgets at
// hand, for the timer and transport tests (mixer on the dummy driver).
#pragma once

#include "common/brand.h"
#include "playback/audio.h"
#include "tests/support/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <SDL_mixer.h>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tunelot::testing {

class PlaybackTest : public AppTest
{
protected:
    static QString song_file(const char* name)
    {
        return QStringLiteral(TUNELOT_FIXTURES "/playback/") + QString::fromLatin1(name);
    }

    // Songs of these titles, their files cycling through the fixtures.
    static SongList songs_titled(const QStringList& titles)
    {
        const char* files[] = { "steps.ogg", "steps.wav", "steps.mp3", "steps.m4a" };
        SongList songs;
        for (int i = 0; i < titles.size(); ++i)
            songs.push_back({ song_file(files[i % 4]), titles[i] });
        return songs;
    }

    // The short settings of the playback tests: play 5 s, start 0, no fades, reveal 15 s,
    // AUTO-PLAY off.
    void short_settings()
    {
        set(&Settings::play_duration, QStringLiteral("5"));
        set(&Settings::start_offset, QStringLiteral("0"));
        set(&Settings::fade_in_time, QStringLiteral("0"));
        set(&Settings::fade_out_time, QStringLiteral("0"));
        set(&Settings::reveal_time, QStringLiteral("15"));
        set(&Settings::auto_play_active, false);
    }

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

    int count(const QString& kind) const { return int(dialogs.of_kind(kind).size()); }

    // A file under the temporary home with the given bytes.
    QString make_file(const QString& name, const QByteArray& bytes) const
    {
        const QString path = QDir(home()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Ends the current song's play time through the real countdown path: a run with no time
    // left expires at once.
    void end_play_time()
    {
        playback().end_play_time_now();
        EXPECT_TRUE(wait_until([&] { return !round().is_playing(); }));
    }

    QString countdown_text() const { return text_of("lbl_countdown"); }
    QPushButton* play_button() const { return button("btn_play_pause"); }
    QListWidget* history_list() const { return control<QListWidget>("history_list"); }

    // Waits until a song start has its clip: the song has begun, failed, or waits on a pause.
    bool settle_start() const
    {
        return wait_until([&] {
            return !playback().song_start_pending()
                || (playback().song_start_held() && playback().song_start_ready());
        });
    }
    // Waits, without running the event loop, until the clip decoded ahead is ready.
    bool prefetch_ready() const
    {
        const ClipJob* job
            = playback().music() ? playback().music()->clips().prefetched() : nullptr;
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
        playback().prefetch_next_song();
        ASSERT_TRUE(prefetch_ready());
        playback().play_next_song();
        ASSERT_FALSE(playback().song_start_pending());
    }
    // "NEXT SONG >>" and the wait for its clip.
    void next_song()
    {
        playback().play_next_song();
        EXPECT_TRUE(settle_start());
    }
};

} // namespace tunelot::testing

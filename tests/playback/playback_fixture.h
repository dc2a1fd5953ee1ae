// The application object with a small game of real song files, short settings and the play
// widgets at hand, for the timer and transport tests (mixer on the dummy driver).
#pragma once

#include "common/brand.h"
#include "playback/audio.h"
#include "playback/countdown.h"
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

    // The application with a selected game whose songs have these titles (the files cycle
    // through the fixtures), queued in list order. Settings: play 5 s, start 0, no fades,
    // reveal 15 s, AUTO-PLAY off.
    TavixBingoApp& make_player(const QStringList& titles, bool real_dialogs = false)
    {
        auto& a = make_app(real_dialogs);
        EXPECT_TRUE(a.audio_enabled);
        EXPECT_TRUE(a.lbl_countdown && a.lbl_now_playing && a.lbl_song_counter && a.btn_play_pause
            && a.btn_mute && a.history_list);
        const char* files[] = { "steps.ogg", "steps.wav", "steps.mp3", "steps.m4a" };
        auto list = std::make_shared<SongList>();
        for (int i = 0; i < titles.size(); ++i)
            list->push_back({ song_file(files[i % 4]), titles[i] });
        a.current_playlist = list;
        a.play_queue.clear();
        for (int i = 0; i < titles.size(); ++i)
            a.play_queue.push_back(i);
        a.play_duration = QStringLiteral("5");
        a.start_offset = QStringLiteral("0");
        a.fade_in_time = QStringLiteral("0");
        a.fade_out_time = QStringLiteral("0");
        a.reveal_time = QStringLiteral("15");
        a.auto_play_active = false;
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
    // left posts the expiry at once.
    void end_play_time()
    {
        app->remaining_play_time = 0;
        app->start_timer_thread();
        EXPECT_TRUE(wait_until([&] { return !app->is_playing; }));
    }

    QString countdown_text() const { return app->lbl_countdown->text(); }

    // Waits until a song start has its clip: the song has begun, failed, or waits on a pause.
    bool settle_start() const
    {
        return wait_until([&] {
            return !app->song_start_pending()
                || (app->song_start_held() && app->song_start_ready());
        });
    }
    // Waits, without running the event loop, until the clip decoded ahead is ready.
    bool prefetch_ready() const
    {
        const ClipJob* job = app->music() ? app->music()->clips().prefetched() : nullptr;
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
        app->prefetch_next_song();
        ASSERT_TRUE(prefetch_ready());
        app->play_next_song();
        ASSERT_FALSE(app->song_start_pending());
    }
    // "NEXT SONG >>" and the wait for its clip.
    void next_song()
    {
        app->play_next_song();
        EXPECT_TRUE(settle_start());
    }
};

} // namespace tunelot::testing

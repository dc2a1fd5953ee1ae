// The show journal on the real console: written at the changes of the round,
// deleted by each of its endings, kept by closing, and offered at the next start, where bad
// journals of every shape are deleted without a question and a good one resumes the round.
#include "tests/playback/playback_fixture.h"

#include "journal/show_journal.h"
#include "verify/patterns_file.h"
#include "verify/ui/patterns_controller.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SDL_mixer.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME = QStringLiteral("Friday");
const QString RESUME_TITLE = QStringLiteral("Resume Game");

class JournalTest : public PlaybackTest
{
protected:
    // The game "Song 0", "Song 1", … in the library and selected (queue in list order), with
    // the short settings of the playback tests.
    TavixBingoApp& make_game(int songs)
    {
        auto& a = make_app();
        QStringList titles;
        for (int i = 0; i < songs; ++i)
            titles.append(QStringLiteral("Song %1").arg(i));
        short_settings();
        add_and_select_game(GAME, songs_titled(titles));
        EXPECT_TRUE(settled());
        return a;
    }

    // The guest screen's background is scaled on a worker at each opening, which takes seconds
    // on a busy machine: the saves and the scaling are given time enough.
    bool settled() { return settle(60000); }

    const QString& journal_file() const { return paths().show_state_file; }
    QString app_patterns_file() const
    {
        return QDir(paths().data_folder).filePath(QString::fromLatin1(PATTERNS_FILE_NAME));
    }
    bool journal_exists() const { return QFileInfo::exists(journal_file()); }
    QByteArray journal_bytes() const
    {
        QFile file(journal_file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<ShowJournal> journal() const
    {
        const QByteArray bytes = journal_bytes();
        return parse_show_journal(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    void put_journal(const QByteArray& bytes) const
    {
        QFile file(journal_file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A journal of a real round: two songs played, the second paused, DOUBLE BINGO.
    QByteArray real_journal()
    {
        make_game(4);
        next_song();
        next_song();
        verify().set_game_mode(GameMode::Double);
        button("btn_mute")->click();
        guest().open_second_screen();
        playback().play_or_pause();
        EXPECT_TRUE(settled());
        close_app();
        return journal_bytes();
    }

    // A new start over the journal on disk; true when the resume question was asked.
    bool start_again()
    {
        dialogs.shown.clear();
        make_app();
        // The offer comes once the event loop runs: it asks, or else the journal goes (when
        // there was one).
        EXPECT_TRUE(
            wait_until([&] { return count(QStringLiteral("question")) > 0 || !journal_exists(); }));
        EXPECT_TRUE(settled());
        return count(QStringLiteral("question")) > 0;
    }
};

TEST_F(JournalTest, EachChangeOfTheRoundIsWrittenAndReadsBack)
{
    make_game(3);
    auto j = journal();
    ASSERT_TRUE(j);
    EXPECT_EQ(j->game, GAME);
    EXPECT_TRUE(j->played_song_titles.isEmpty());

    next_song();
    ASSERT_TRUE(settled());
    j = journal();
    ASSERT_TRUE(j && j->current_song);
    EXPECT_EQ(*j->current_song, QStringLiteral("Song 0"));
    EXPECT_TRUE(j->song_loaded && j->is_playing && j->clip);
    EXPECT_EQ(j->clip->path, song_file("steps.ogg"));
    EXPECT_EQ(j->played_song_titles, QStringList { QStringLiteral("Song 0") });
    EXPECT_EQ(j->play_queue, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(j->song_counter, 1);

    playback().play_or_pause();
    verify().set_game_mode(GameMode::Blackout);
    button("btn_mute")->click();
    ASSERT_TRUE(settled());
    j = journal();
    ASSERT_TRUE(j);
    EXPECT_TRUE(j->is_paused);
    EXPECT_LE(j->remaining_play_time, 5.0);
    EXPECT_GT(j->remaining_play_time, 3.0);
    EXPECT_EQ(j->stages.pattern().name, QStringLiteral("BLACKOUT BINGO"));
    EXPECT_TRUE(j->is_muted);
    EXPECT_FALSE(j->settings.auto_play_active);
    EXPECT_EQ(j->settings.play_duration.text, QStringLiteral("5"));
}

// A round of stages, one of them the host's own pattern, comes back at the stage it stood at,
// with the pattern's drawing, even when the patterns file has gone since; it is shown in the
// drop-down while it is played.
TEST_F(JournalTest, AResumedRoundKeepsItsStagesAndADrawnPatternWhateverBecameOfItsFile)
{
    make_game(4);
    ASSERT_TRUE(app->patterns().keep_pattern(QStringLiteral("Big T"), 0x421F).isEmpty());
    app->patterns().set_stages(
        { { *builtin_pattern(QStringLiteral("FIVE ANYWHERE")), QStringLiteral("a drink") },
            { *app->patterns().find(QStringLiteral("Big T")), QStringLiteral("pizza") } });
    next_song();
    ASSERT_TRUE(round().advance_stage());
    const RoundStages stages = round().stages();
    ASSERT_TRUE(settled());
    close_app();
    ASSERT_TRUE(QFile::remove(app_patterns_file()));

    dialogs.yes_no.push_back(true);
    ASSERT_TRUE(start_again());
    EXPECT_EQ(round().stages(), stages);
    EXPECT_EQ(round().pattern().name, QStringLiteral("Big T"));
    EXPECT_TRUE(app->patterns().own().empty());
    EXPECT_EQ(app->patterns().chooser()->currentText(), QStringLiteral("Big T"));
}

TEST_F(JournalTest, EveryEndingOfTheRoundLeavesNoJournalAndClosingKeepsIt)
{
    enum class Ending
    {
        StopYes,
        Done,
        DeleteGame,
        MasterReset
    };
    for (const Ending ending :
        { Ending::StopYes, Ending::Done, Ending::DeleteGame, Ending::MasterReset }) {
        SCOPED_TRACE(int(ending));
        auto& a = make_game(1);
        next_song();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(journal_exists());
        switch (ending) {
        case Ending::StopYes:
            dialogs.yes_no.push_back(true);
            playback().ask_stop_and_reset();
            break;
        case Ending::Done:
            dialogs.yes_no.push_back(false); // the Stop question after "Done!"
            playback().play_next_song();
            break;
        case Ending::DeleteGame:
            dialogs.yes_no.push_back(true);
            library().delete_game();
            break;
        case Ending::MasterReset:
            dialogs.yes_no.push_back(true);
            a.wipe_all_memory();
            break;
        }
        ASSERT_TRUE(settled());
        EXPECT_FALSE(journal_exists());
        close_app();
        EXPECT_FALSE(journal_exists()) << "closing after the end writes nothing";
    }

    // A round still under way survives the window's closing, as it stood.
    make_game(3);
    next_song();
    playback().play_or_pause();
    close_app();
    const auto j = journal();
    ASSERT_TRUE(j);
    EXPECT_TRUE(j->is_paused);
    EXPECT_EQ(j->played_song_titles.size(), 1);
}

// Journals of every shape at start: no crash; no question where nothing can be resumed, and
// the file is then gone.
TEST_F(JournalTest, BadJournalsAreDeletedWithoutAQuestion)
{
    const QByteArray good = real_journal();
    ASSERT_FALSE(good.isEmpty());
    ASSERT_TRUE(parse_show_journal(good.toStdString()));
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        ASSERT_FALSE(parse_show_journal(good.left(cut).toStdString())) << "cut at " << cut;

    QFile::remove(journal_file());
    EXPECT_FALSE(start_again()) << "missing";
    close_app();

    QList<QByteArray> bad = {
        QByteArray(),
        QByteArray("this is not JSON"),
        QByteArray(good).replace("\"game\": \"Friday\"", "\"game\": \"Gone\""),
        QByteArray(good).replace("\"played_song_titles\": [", "\"played_song_titles\": {\"a\": ["),
        QByteArray(good).replace(
            "\"played_song_titles\": [", "\"played_song_titles\": \"x\", \"y\": ["),
        QByteArray(good).replace("\"played_history\": [", "\"played_history\": [7, "),
    };
    // Cut short at every byte of this real journal, none of which the reader takes; a few of
    // the cuts also through a whole start.
    for (const int cut : { 1, 2, int(good.size()) / 3, int(good.size()) / 2, int(good.size()) - 1 })
        bad.append(good.left(cut));
    // Nothing played: nothing to resume.
    auto nothing = parse_show_journal(good.toStdString());
    ASSERT_TRUE(nothing);
    nothing->played_song_titles.clear();
    bad.append(QByteArray::fromStdString(show_journal_line(*nothing)));
    for (const QByteArray& bytes : bad) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        put_journal(bytes);
        EXPECT_FALSE(start_again());
        EXPECT_FALSE(journal_exists());
        EXPECT_EQ(round().current_song(), std::nullopt);
        close_app();
    }
}

TEST_F(JournalTest, QueuePositionsThatNoLongerExistAreDroppedOnResume)
{
    QByteArray bytes = real_journal();
    const auto j = parse_show_journal(bytes.toStdString());
    ASSERT_TRUE(j);
    ASSERT_EQ(j->play_queue, (std::vector<int> { 2, 3 }));
    bytes.replace("\"play_queue\": [2, 3]", "\"play_queue\": [2, 40, -3, 3, 2]");
    put_journal(bytes);
    dialogs.yes_no.push_back(true);
    ASSERT_TRUE(start_again());
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("question")).front().text,
        QStringLiteral("Resume \"Friday\" at song 2 of 4?"));
    EXPECT_EQ(std::vector<int>(round().play_queue().begin(), round().play_queue().end()),
        (std::vector<int> { 2, 3 }));
}

TEST_F(JournalTest, ResumedRoundStandsWhereItWasAndPlaysOn)
{
    real_journal();
    dialogs.yes_no.push_back(true);
    ASSERT_TRUE(start_again());
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("question")).front().title, RESUME_TITLE);
    ASSERT_TRUE(wait_until([&] { return !playback().resume_clip_pending(); }));
    EXPECT_EQ(round().game_mode(), GameMode::Double);
    EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 2 / 4"));
    EXPECT_EQ(history_list()->count(), 1);
    EXPECT_EQ(round().played_song_titles().size(), 2);
    EXPECT_EQ(round().current_song(), QStringLiteral("Song 1"));
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("PLAYING: Song 1"));
    EXPECT_TRUE(round().is_playing() && round().is_paused());
    EXPECT_EQ(play_button()->text(), QStringLiteral("RESUME"));
    EXPECT_EQ(Mix_PausedMusic(), 1);
    EXPECT_EQ(app->settings().get().play_duration.text, QStringLiteral("5"));
    EXPECT_FALSE(app->settings().get().auto_play_active);
    const double left = playback().remaining_play_time();
    EXPECT_GT(left, 3.0);

    playback().play_or_pause();
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // Talk-over and the guest screen as they were.
    EXPECT_EQ(Mix_VolumeMusic(-1), 13);
    EXPECT_TRUE(playback().is_muted());
    EXPECT_EQ(button("btn_mute")->text(), QStringLiteral("UNMUTE"));
    EXPECT_TRUE(guest().is_open());
    ASSERT_TRUE(wait_until([&] {
        return countdown_text() != QStringLiteral("TIMER: ") + QString::number(left, 'f', 1);
    }));
    EXPECT_LE(countdown_text().mid(7).toDouble(), left);

    next_song();
    EXPECT_EQ(round().current_song(), QStringLiteral("Song 2"));
    EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 3 / 4"));
}

// Every state the journal can be written in, through a real round, the window's closing (the
// journal as it stood, as a crash leaves it) and a real start with its question answered yes:
// the resumed round stands paused and one press of PLAY / PAUSE goes on as the round would have,
// and no time in the journal is ever negative.
TEST_F(JournalTest, EveryStateOfTheRoundResumesAndGoesOn)
{
    enum class Left
    {
        Playing,
        Paused,
        PlayTimeOverAdvancePending,
        PlayTimeOverThenPaused,
        PlayTimeOverStopAnsweredNo,
    };
    const struct
    {
        Left left;
        bool revealed;
        bool sounding; // the resumed song plays on; otherwise the next song comes
    } cases[] = {
        { Left::Playing, false, true },
        { Left::Playing, true, true },
        { Left::Paused, false, true },
        { Left::Paused, true, true },
        { Left::PlayTimeOverAdvancePending, false, false },
        { Left::PlayTimeOverAdvancePending, true, false },
        { Left::PlayTimeOverThenPaused, false, false },
        { Left::PlayTimeOverStopAnsweredNo, true, false },
    };
    const auto time_never_negative = [&] {
        const auto j = journal();
        ASSERT_TRUE(j);
        EXPECT_GE(j->remaining_play_time, 0.0);
        EXPECT_GE(j->reveal_remaining_ms, 0.0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << "state " << int(c.left) << ", revealed " << c.revealed);
        dialogs.yes_no.clear();
        make_game(3);
        set(&Settings::auto_play_active, c.left != Left::PlayTimeOverStopAnsweredNo);
        set(&Settings::reveal_time, c.revealed ? QStringLiteral("0") : QStringLiteral("15"));
        // A song still sounding, or an advance still pending, when the window closes, however
        // long the saves take.
        set(&Settings::play_duration, QStringLiteral("60"));
        playback().set_auto_advance_delay_ms(600000);
        guest().open_second_screen();
        next_song();
        if (c.revealed) {
            ASSERT_TRUE(wait_until([&] { return round().song_revealed(); }));
        }
        if (c.left == Left::Paused)
            playback().play_or_pause();
        if (c.left != Left::Playing && c.left != Left::Paused) {
            if (c.left == Left::PlayTimeOverStopAnsweredNo)
                dialogs.yes_no.push_back(false);
            end_play_time();
        }
        if (c.left == Left::PlayTimeOverThenPaused) {
            // Some time after the end, so that a pause counting from it would go below nought.
            pump(20);
            playback().play_or_pause();
        }
        ASSERT_TRUE(settled());
        close_app();
        time_never_negative();

        dialogs.yes_no.push_back(true);
        ASSERT_TRUE(start_again());
        ASSERT_TRUE(wait_until([&] { return !playback().resume_clip_pending(); }));
        playback().set_auto_advance_delay_ms(20);
        EXPECT_EQ(round().current_song(), QStringLiteral("Song 0"));
        EXPECT_EQ(round().song_revealed(), c.revealed);
        EXPECT_TRUE(round().is_paused());
        EXPECT_EQ(play_button()->text(), QStringLiteral("RESUME"));
        EXPECT_FALSE(playback().auto_advance_pending()) << "nothing moves before the host does";
        time_never_negative();

        const bool auto_play = app->settings().get().auto_play_active;
        if (!auto_play)
            dialogs.yes_no.push_back(false); // the Stop question the song's end asks
        playback().play_or_pause();
        if (c.sounding) {
            EXPECT_EQ(Mix_PlayingMusic(), 1);
            EXPECT_EQ(Mix_PausedMusic(), 0);
            EXPECT_TRUE(round().is_playing() && !round().is_paused());
            EXPECT_EQ(play_button()->text(), QStringLiteral("PAUSE"));
            EXPECT_GT(playback().remaining_play_time(), 0.0);
        } else if (auto_play) {
            ASSERT_TRUE(
                wait_until([&] { return round().current_song() == QStringLiteral("Song 1"); }));
            EXPECT_TRUE(settle_start());
            EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 2 / 3"));
            EXPECT_TRUE(round().is_playing() && !round().is_paused());
        } else {
            // With AUTO-PLAY off the song's end asks the Stop question, as it does live.
            EXPECT_TRUE(wait_until([&] { return count(QStringLiteral("question")) == 2; }));
            EXPECT_FALSE(round().is_playing());
        }
        ASSERT_TRUE(settled());
        time_never_negative();
        close_app();
        QFile::remove(journal_file());
    }
}

TEST_F(JournalTest, AnsweringNoDeletesTheJournalAndStartsAsDescribed)
{
    real_journal();
    dialogs.yes_no.push_back(false);
    ASSERT_TRUE(start_again());
    EXPECT_FALSE(journal_exists());
    EXPECT_EQ(round().current_song(), std::nullopt);
    EXPECT_TRUE(round().played_song_titles().isEmpty());
    EXPECT_EQ(round().game_mode(), GameMode::Single);
}

} // namespace

// The pattern buttons and the winner verification dialog, driven on the real application object
// with real song files under a temporary HOME and the real mixer on the dummy audio driver.
#include "cards/card_store.h"
#include "common/brand.h"
#include "common/ui/widgets.h"
#include "guest/ui/guest_window.h"
#include "library/library_store.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <SDL_mixer.h>
#include <cmath>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME = QStringLiteral("Pub Night");
const QString SLATE = QStringLiteral("#475569");

// A mono 16-bit tone of `seconds` at 8 kHz: a real song file that the mixer plays.
void write_tone(const QString& path, double seconds, double hz = 440.0)
{
    const int rate = 8000;
    const auto frames = static_cast<quint32>(seconds * rate);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        out << qint16(8000 * std::sin(2 * M_PI * hz * i / rate));
}

// Card 7 holds the three songs of the game in row 0 beside two FREE SPACE cells, so it wins a
// single line once all three have started; card 12 shares no line with them.
QStringList card_seven()
{
    QStringList card { "Song A", "FREE SPACE", "Song B", "Song C", "FREE SPACE" };
    for (int i = 5; i < 25; ++i)
        card << QStringLiteral("Filler %1").arg(i);
    return card;
}

QStringList card_twelve()
{
    QStringList card;
    for (int i = 0; i < 25; ++i)
        card << QStringLiteral("Other %1").arg(i);
    card[0] = QStringLiteral("Song A");
    return card;
}

// The dialog's labels of the described items, leaving out the line added beside them that names
// the other cards at bingo.
QList<QLabel*> described_labels(QWidget* dialog)
{
    QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    labels.removeIf([](QLabel* l) {
        return l->objectName() == QLatin1String("lbl_also_at_bingo")
            || l->objectName() == QLatin1String("lbl_card_hint");
    });
    return labels;
}

QColor pixel_at(QWidget* widget, QPoint p)
{
    return widget->grab().toImage().pixelColor(p);
}

// Whether some pixel of the widget has exactly this colour (text strokes, fills).
bool shows_colour(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace

class VerificationTest : public AppTest
{
protected:
    // The win sound is the data folder's win.wav: the console's resource folder has none.
    void SetUp() override
    {
        AppTest::SetUp();
        const QString none = QDir(home()).filePath(QStringLiteral("no_resources"));
        ASSERT_TRUE(QDir().mkpath(none));
        settle_paths(none);
    }

    // The night: one game of three real songs, cards 7 and 12 issued for it (and `more_cards`),
    // short settings, the game chosen in the drop-down. `win_sound` says what the data folder's
    // win.wav is. Each night starts over the stores alone, never offered an earlier night's round.
    enum class WinSound
    {
        good,
        damaged,
        missing
    };

    TavixBingoApp& make_night(WinSound sound = WinSound::good, const GameCards& more_cards = {})
    {
        if (sound == WinSound::good)
            write_tone(paths().win_sound_path, 2.0, 880.0);
        if (sound == WinSound::damaged) {
            QFile bad(paths().win_sound_path);
            EXPECT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write("RIFF\x10\0\0\0WAVEjunk-not-a-sound", 26);
        }
        QDir(home()).mkpath(QStringLiteral("music"));
        auto songs = std::make_shared<SongList>();
        for (const char* title : { "Song A", "Song B", "Song C" }) {
            const QString path
                = QDir(home()).filePath(QStringLiteral("music/%1.wav").arg(QLatin1String(title)));
            write_tone(path, 12.0);
            songs->push_back({ path, QString::fromLatin1(title) });
        }
        GamesLibrary games;
        games.insert_or_assign(GAME, songs);
        games.insert_or_assign(QStringLiteral("Quiz"), std::make_shared<SongList>());
        EXPECT_TRUE(save_library_file(paths().library_file, games));
        CardDatabase issued;
        issued[GAME].insert_or_assign(QStringLiteral("7"), card_seven());
        issued[GAME].insert_or_assign(QStringLiteral("12"), card_twelve());
        for (const auto& [key, card] : more_cards)
            issued[GAME].insert_or_assign(key, card);
        EXPECT_TRUE(save_cards_file(paths().cards_file, issued));
        QFile::remove(paths().show_state_file);

        auto& a = make_app();
        set(&Settings::start_offset, QStringLiteral("0"));
        set(&Settings::play_duration, QStringLiteral("30"));
        set(&Settings::fade_in_time, QStringLiteral("0"));
        set(&Settings::fade_out_time, QStringLiteral("0"));
        set(&Settings::reveal_time, QStringLiteral("0"));
        choose_game(GAME);
        return a;
    }

    void choose_game(const QString& game)
    {
        QComboBox* selector = library().game_selector();
        selector->setCurrentIndex(selector->findText(game));
        library().on_game_selected();
    }

    // Every song of the game chosen, none of them started: their titles are the titles played.
    void choose_all_songs()
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(round().take_next_song());
        ASSERT_EQ(round().played_song_titles(), (QSet<QString> { "Song A", "Song B", "Song C" }));
    }

    // Starts every song of the game in turn and leaves the last one playing.
    void play_all_songs()
    {
        // Each start waits for its clip, decoded off the UI thread.
        for (int i = 0; i < 3; ++i) {
            playback().play_next_song();
            ASSERT_TRUE(wait_until([&] { return !playback().song_start_pending(); }));
        }
        ASSERT_TRUE(round().is_playing());
        ASSERT_FALSE(round().is_paused());
        ASSERT_EQ(round().played_song_titles().size(), 3);
    }

    QDialog* pop() const { return verify().pop(); }
    const WinnerCheck& check() const { return round().winner_check(); }

    QPushButton* pop_button(const char* name)
    {
        return pop() ? pop()->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }

    void verify_card(const QString& entry)
    {
        ASSERT_TRUE(verify().card_entry());
        verify().card_entry()->setText(entry);
        pop_button("btn_verify_card")->click();
    }

    // What the host was told, leaving out the questions asked.
    std::vector<ShownMessage> messages() const
    {
        std::vector<ShownMessage> out;
        for (const ShownMessage& m : dialogs.shown)
            if (m.kind != QLatin1String("question"))
                out.push_back(m);
        return out;
    }
};

TEST_F(VerificationTest, DialogItemsInOrderWithTheirLook)
{
    make_night();
    verify().set_game_mode(GameMode::Double);
    window->show();
    verify().show_bingo_popup();
    ASSERT_TRUE(pop());
    QDialog* pop = this->pop();
    EXPECT_EQ(pop->windowTitle(), "WINNER VERIFICATION");
    EXPECT_EQ(pop->size(), QSize(600, 550));
    EXPECT_EQ(pop->parentWidget(), window.get());
    EXPECT_TRUE(pop->isVisible());
    EXPECT_EQ(pop->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), pop);
    EXPECT_EQ(pop->focusWidget(), verify().card_entry());
    EXPECT_TRUE(verify().card_entry()->text().isEmpty());

    // The event loop goes on while the dialog holds the input.
    bool fired = false;
    QTimer::singleShot(10, pop, [&] { fired = true; });
    EXPECT_TRUE(wait_until([&] { return fired; }));

    const QList<QLabel*> labels = described_labels(pop);
    ASSERT_EQ(labels.size(), 4);
    const struct
    {
        const char* text;
        int size;
        bool bold;
        const char* colour;
    } label_looks[] = {
        { "CARD VERIFICATION", 24, true, TAVIX_PINK },
        { "Enter Card ID:", 14, false, "#ffffff" },
        { "CURRENT PATTERN: DOUBLE BINGO", 12, true, TAVIX_YELLOW },
        { "ADVANCE TO NEXT PATTERN:", 12, true, "#94a3b8" },
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(label_looks[i].text);
        QLabel* label = labels[i];
        EXPECT_EQ(label->text(), label_looks[i].text);
        EXPECT_EQ(label->font().family(), "Arial");
        EXPECT_EQ(label->font().pointSize(), label_looks[i].size);
        EXPECT_EQ(label->font().bold(), label_looks[i].bold);
        EXPECT_TRUE(shows_colour(label, QColor(label_looks[i].colour)));
        EXPECT_EQ(pixel_at(label, { 0, 0 }), QColor(TAVIX_NAVY));
    }
    EXPECT_EQ(pixel_at(pop, { 3, 3 }), QColor(TAVIX_NAVY));

    QLineEdit* entry = verify().card_entry();
    EXPECT_EQ(entry->font().family(), "Arial");
    EXPECT_EQ(entry->font().pointSize(), 20);
    EXPECT_EQ(entry->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(pixel_at(entry, { 4, entry->height() / 2 }), QColor("#1e293b"));
    entry->setText(QStringLiteral("8888888888"));
    EXPECT_TRUE(shows_colour(entry, Qt::white));
    EXPECT_LE(entry->fontMetrics().horizontalAdvance(entry->text()), entry->contentsRect().width());
    entry->clear();

    const struct
    {
        const char* name;
        const char* text;
        const char* bg;
    } buttons[] = {
        { "btn_verify_card", "VERIFY CARD", TAVIX_GREEN },
        { "btn_clear_tv_grid", "CLEAR TV GRID", TAVIX_ORANGE },
        { "btn_continue_single", "Continue to SINGLE", "#475569" },
        { "btn_continue_double", "Continue to DOUBLE", "#475569" },
        { "btn_continue_blackout", "Continue to BLACKOUT", "#475569" },
        { "btn_continue_current", "CONTINUE CURRENT ROUND", TAVIX_BLUE },
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.text);
        QPushButton* button = pop_button(b.name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), b.text);
        EXPECT_EQ(button_background(button), QLatin1String(b.bg));
        EXPECT_EQ(pixel_at(button, { 2, 2 }), QColor(b.bg));
        EXPECT_TRUE(shows_colour(button, Qt::black));
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
    }

    // Top to bottom, each centred, with the space of its margins between neighbours.
    QWidget* verify_row = pop_button("btn_verify_card")->parentWidget();
    QWidget* continue_row = pop_button("btn_continue_single")->parentWidget();
    QWidget* round_row = pop_button("btn_continue_current")->parentWidget();
    const QList<QWidget*> column { labels[0], labels[1], entry, verify_row, labels[2], labels[3],
        continue_row, round_row };
    const int gaps[] = { 20, 20 + 0, 0 + 10, 10 + 20, 20 + 10, 10 + 10, 5 + 0, 0 + 30 };
    int bottom = 0;
    for (int i = 0; i < column.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect g = column[i]->geometry();
        EXPECT_EQ(g.top() - bottom, gaps[i]);
        EXPECT_NEAR(g.center().x(), 300, 1);
        bottom = g.bottom() + 1;
    }
    const QRect verify_g = pop_button("btn_verify_card")->geometry();
    const QRect clear_g = pop_button("btn_clear_tv_grid")->geometry();
    EXPECT_EQ(verify_g.left(), 10);
    EXPECT_EQ(clear_g.left() - verify_g.right() - 1, 20);
    EXPECT_EQ(verify_row->width() - clear_g.right() - 1, 10);
    const QRect single_g = pop_button("btn_continue_single")->geometry();
    const QRect double_g = pop_button("btn_continue_double")->geometry();
    const QRect blackout_g = pop_button("btn_continue_blackout")->geometry();
    EXPECT_EQ(single_g.left(), 5);
    EXPECT_EQ(double_g.left() - single_g.right() - 1, 10);
    EXPECT_EQ(blackout_g.left() - double_g.right() - 1, 10);
    const QRect round_g = pop_button("btn_continue_current")->geometry();
    EXPECT_EQ(round_row->geometry().left() + round_g.left(), 100);
    EXPECT_EQ(round_g.width(), 400);

    // The control window takes no input until the dialog closes.
    pop->close();
    EXPECT_TRUE(wait_until([&] { return !this->pop(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Return (or Enter) in the card entry verifies, as "VERIFY CARD" does; Escape does nothing,
// and no key closes the dialog or presses another button.
TEST_F(VerificationTest, ReturnInTheEntryVerifiesAndNoOtherKeyIsBound)
{
    make_night();
    choose_all_songs();
    verify().show_bingo_popup();
    QLineEdit* entry = verify().card_entry();
    entry->setText(QStringLiteral("7"));
    const auto press = [&](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(entry, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(entry, &up);
        pump(20); // nothing more follows the key, now or a moment later
    };
    press(Qt::Key_Escape);
    EXPECT_TRUE(pop() && pop()->isVisible());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(check().active);
    for (int key : { Qt::Key_Return, Qt::Key_Enter }) {
        SCOPED_TRACE(key);
        dialogs.shown.clear();
        pop_button("btn_clear_tv_grid")->click();
        press(key);
        EXPECT_TRUE(pop() && pop()->isVisible());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("BINGO!"));
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("CARD #7 IS A SINGLE BINGO WINNER!"));
        EXPECT_TRUE(check().active);
        EXPECT_EQ(check().card_number, 7);
    }
}

TEST_F(VerificationTest, VerdictsRepeatAndAnEarlierGridStays)
{
    // Hand-edited records of other lengths, in the cards file from the start.
    GameCards edited;
    edited.insert_or_assign(QStringLiteral("3"), card_seven().mid(0, 5));
    edited.insert_or_assign(QStringLiteral("4"), card_seven().mid(0, 3));
    edited.insert_or_assign(QStringLiteral("5"), QStringList {});
    make_night(WinSound::good, edited);
    choose_all_songs();
    verify().set_game_mode(GameMode::Double);
    verify().show_bingo_popup();

    // Not a double: the same card twice gives the same verdict and the same grid.
    verify_card(QStringLiteral("7"));
    verify_card(QStringLiteral("007"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const auto& shown : dialogs.shown) {
        EXPECT_EQ(shown.kind, "warning");
        EXPECT_EQ(shown.title, "No Win");
    }
    EXPECT_TRUE(check().active);
    EXPECT_EQ(check().card_number, 7);
    EXPECT_EQ(check().titles, card_seven());

    // A card that is not found, a game without cards, no game at all (the chosen game deleted
    // from the library): the grid stays.
    verify_card(QStringLiteral("99"));
    choose_game(QStringLiteral("Quiz"));
    verify_card(QStringLiteral("7"));
    dialogs.yes_no = { true };
    library().delete_game();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(round().game().isEmpty());
    verify_card(QStringLiteral("7"));
    const std::vector<ShownMessage> told = messages();
    ASSERT_EQ(told.size(), 5u);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(told[i].text, "Card ID not found in library.");
    EXPECT_TRUE(check().active);
    EXPECT_EQ(check().card_number, 7);
    EXPECT_EQ(check().titles, card_seven());

    // A hand-edited record of another length: judged on the cells it has, grid as stored.
    choose_game(GAME);
    choose_all_songs();
    verify().set_game_mode(GameMode::Single);
    dialogs.shown.clear();
    for (const char* cid : { "3", "4", "5" })
        verify_card(QLatin1String(cid));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].text, "CARD #3 IS A SINGLE BINGO WINNER!");
    EXPECT_EQ(dialogs.shown[1].title, "No Win");
    EXPECT_EQ(dialogs.shown[2].title, "No Win");
    EXPECT_EQ(check().card_number, 5);
    EXPECT_TRUE(check().titles.isEmpty());
}

TEST_F(VerificationTest, WinSoundOverThePausedSongOrAWinWithoutSound)
{
    for (WinSound sound : { WinSound::good, WinSound::damaged, WinSound::missing }) {
        SCOPED_TRACE(static_cast<int>(sound));
        close_app();
        QFile::remove(paths().win_sound_path);
        dialogs.shown.clear();
        auto& a = make_night(sound);
        // A win sound that cannot be read turns the sound off; a missing one leaves it on.
        EXPECT_EQ(a.audio_enabled(), sound != WinSound::damaged);
        if (a.audio_enabled())
            play_all_songs();
        else
            choose_all_songs();
        verify().show_bingo_popup();
        EXPECT_EQ(round().is_paused(), a.audio_enabled());

        int channels_playing = -1;
        bool music_paused = false;
        dialogs.on_message = [&](const ShownMessage&) {
            channels_playing = Mix_Playing(-1);
            music_paused = Mix_PausedMusic() == 1;
        };
        verify_card(QStringLiteral("7"));
        dialogs.on_message = nullptr;
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, "BINGO!");
        EXPECT_EQ(dialogs.shown[0].text, "CARD #7 IS A SINGLE BINGO WINNER!");
        if (sound == WinSound::good) {
            EXPECT_GE(channels_playing, 1);
            EXPECT_TRUE(music_paused);
        } else if (a.audio_enabled()) {
            EXPECT_EQ(channels_playing, 0);
        }
        EXPECT_TRUE(check().active);
    }
}

TEST_F(VerificationTest, AFoundCardOpensTheGuestScreenOnceTheBoxIsClosed)
{
    make_night();
    choose_all_songs();
    verify().show_bingo_popup();

    verify_card(QStringLiteral("99"));
    EXPECT_FALSE(guest().second_window());

    std::vector<bool> open_while_box_shown;
    dialogs.on_message = [&](const ShownMessage&) {
        open_while_box_shown.push_back(guest().second_window() != nullptr);
    };
    verify_card(QStringLiteral("12"));
    ASSERT_EQ(open_while_box_shown, std::vector<bool> { false });
    ASSERT_TRUE(guest().second_window());
    EXPECT_TRUE(guest().second_window()->isVisible());
    QWidget* guest_window = guest().second_window();

    // Already open: it stays the one window.
    verify_card(QStringLiteral("7"));
    EXPECT_EQ(open_while_box_shown, (std::vector<bool> { false, true }));
    EXPECT_EQ(guest().second_window(), guest_window);
    dialogs.on_message = nullptr;
}

TEST_F(VerificationTest, ClearingTheGridKeepsTheDialogAndTheCard)
{
    make_night();
    choose_all_songs();
    verify().show_bingo_popup();
    verify_card(QStringLiteral("7"));
    ASSERT_TRUE(check().active);
    pop_button("btn_clear_tv_grid")->click();
    EXPECT_FALSE(check().active);
    EXPECT_EQ(check().card_number, 7);
    EXPECT_EQ(check().titles, card_seven());
    EXPECT_TRUE(pop() && pop()->isVisible());
    // A later verification shows a grid again.
    verify_card(QStringLiteral("12"));
    EXPECT_TRUE(check().active);
    EXPECT_EQ(check().card_number, 12);
}

TEST_F(VerificationTest, TheCloseBoxKeepsTheSongPausedTheGridAndThePattern)
{
    make_night();
    play_all_songs();
    const auto song = round().current_song();
    verify().show_bingo_popup();
    verify_card(QStringLiteral("7"));
    pop()->close();
    ASSERT_TRUE(wait_until([&] { return !pop(); }));
    pump(200); // nothing resumes a moment later either
    EXPECT_TRUE(round().is_paused());
    EXPECT_EQ(Mix_PausedMusic(), 1);
    EXPECT_EQ(round().current_song(), song);
    EXPECT_TRUE(check().active);
    EXPECT_EQ(round().game_mode(), GameMode::Single);
    EXPECT_EQ(button_background(button("btn_single")), QLatin1String(TAVIX_PINK));

    playback().play_or_pause(); // "PLAY / PAUSE" resumes it
    EXPECT_FALSE(round().is_paused());
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_EQ(round().current_song(), song);
}

TEST_F(VerificationTest, ContinueButtonsSetThePatternClearTheGridAndResume)
{
    const struct
    {
        const char* button;
        GameMode mode;
        const char* pink;
    } cases[] = {
        { "btn_continue_double", GameMode::Double, "btn_double" },
        { "btn_continue_blackout", GameMode::Blackout, "btn_blackout" },
        { "btn_continue_single", GameMode::Single, "btn_single" },
        { "btn_continue_current", GameMode::Single, "btn_single" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        close_app();
        make_night();
        play_all_songs();
        const auto song = round().current_song();
        const double play_time = playback().remaining_play_time();
        verify().show_bingo_popup();
        ASSERT_TRUE(round().is_paused());
        verify_card(QStringLiteral("7"));
        pop_button(c.button)->click();
        EXPECT_TRUE(wait_until([&] { return !pop(); }));
        EXPECT_EQ(round().game_mode(), c.mode);
        for (const char* name : { "btn_single", "btn_double", "btn_blackout" })
            EXPECT_EQ(button_background(button(name)),
                QLatin1String(name) == QLatin1String(c.pink) ? QLatin1String(TAVIX_PINK) : SLATE);
        EXPECT_FALSE(check().active);
        EXPECT_EQ(check().card_number, 7);
        EXPECT_FALSE(round().is_paused());
        EXPECT_EQ(Mix_PausedMusic(), 0);
        EXPECT_EQ(round().current_song(), song); // resumed, not the next song
        EXPECT_LE(playback().remaining_play_time(), play_time);
        EXPECT_GT(playback().remaining_play_time(), 0.0);
    }
}

TEST_F(VerificationTest, APausedSongKeepsItsPlayTimeThroughTheDialog)
{
    make_night();
    play_all_songs();
    playback().play_or_pause();
    ASSERT_TRUE(round().is_paused());
    const double left = playback().remaining_play_time();
    pump(150); // no play time goes by while paused
    verify().show_bingo_popup();
    EXPECT_TRUE(round().is_paused());
    EXPECT_EQ(playback().remaining_play_time(), left);
    pump(150); // nor while the dialog is open
    pop_button("btn_continue_current")->click();
    EXPECT_FALSE(round().is_paused());
    EXPECT_EQ(playback().remaining_play_time(), left);
}

TEST_F(VerificationTest, WithNothingPlayedTheDialogPausesNothingAndContinueStartsTheFirstSong)
{
    make_night();
    verify().show_bingo_popup();
    EXPECT_FALSE(round().is_paused());
    EXPECT_FALSE(round().current_song());
    verify_card(QStringLiteral("7")); // nothing played: only the FREE SPACE cells are marked
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "No Win");
    pop_button("btn_continue_current")->click();
    EXPECT_TRUE(round().current_song());
    EXPECT_TRUE(wait_until([&] { return round().is_playing(); }));
    EXPECT_FALSE(round().is_paused());
}

TEST_F(VerificationTest, ContinuingAfterThePlayTimeRanOutEndsTheSongAgainAtOnce)
{
    make_night();
    set(&Settings::play_duration, QStringLiteral("1"));
    set(&Settings::auto_play_active, true);
    // The automatic advance after a song's end, shortened for the test.
    constexpr int ADVANCE_MS = 300;
    playback().set_auto_advance_delay_ms(ADVANCE_MS);
    playback().play_next_song();
    ASSERT_TRUE(wait_until([&] { return !playback().song_start_pending(); }));
    const auto first = round().current_song();
    ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }, 5000));

    // The automatic advance armed by that end is withdrawn by the forced pause: no song starts
    // while the dialog is open.
    verify().show_bingo_popup();
    EXPECT_TRUE(round().is_paused());
    pump(2 * ADVANCE_MS);
    EXPECT_EQ(round().current_song(), first);
    EXPECT_TRUE(round().is_paused());

    QSignalSpy ended(&round(), &Round::play_time_ended);
    pop_button("btn_continue_current")->click();
    ASSERT_TRUE(wait_until([&] { return ended.count() == 1; }, 5000));
    EXPECT_EQ(text_of("lbl_countdown"), "TIMER: 00.0");
    EXPECT_FALSE(round().is_playing());
    EXPECT_EQ(round().current_song(), first);
    // With AUTO-PLAY on, the next song follows the renewed end.
    EXPECT_TRUE(wait_until([&] { return round().current_song() != first; }, 5000));
    EXPECT_TRUE(wait_until([&] { return round().is_playing(); }));
}

TEST_F(VerificationTest, ModeButtonsMarkTheActivePattern)
{
    make_night();
    window->show();
    EXPECT_EQ(button_background(button("btn_single")), QLatin1String(TAVIX_PINK));
    const struct
    {
        GameMode mode;
        const char* pink;
    } cases[] = {
        { GameMode::Double, "btn_double" },
        { GameMode::Double, "btn_double" }, // the active one again changes nothing
        { GameMode::Blackout, "btn_blackout" },
        { GameMode::Single, "btn_single" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(game_mode_text(c.mode).toStdString());
        verify().set_game_mode(c.mode);
        EXPECT_EQ(round().game_mode(), c.mode);
        for (const char* name : { "btn_single", "btn_double", "btn_blackout" }) {
            const QString want = QLatin1String(name) == QLatin1String(c.pink)
                ? QString::fromLatin1(TAVIX_PINK)
                : SLATE;
            EXPECT_EQ(button_background(button(name)), want);
            EXPECT_EQ(pixel_at(button(name), { 2, 2 }), QColor(want));
        }
    }
    // The buttons of the control window choose the pattern.
    button("btn_blackout")->click();
    EXPECT_EQ(round().game_mode(), GameMode::Blackout);

    // With the guest screen open the change reaches its fixed elements at once, before any
    // frame has run; clearing the grid redraws them the same way.
    guest().open_second_screen();
    ASSERT_TRUE(guest().second_window());
    GuestCanvas* canvas = guest().second_window()->canvas();
    ASSERT_TRUE(canvas);
    auto static_texts = [&] {
        QStringList texts;
        for (const FrameItem& item : canvas->static_ui())
            texts << item.text;
        return texts;
    };
    EXPECT_TRUE(static_texts().contains(MODE_BLACKOUT));
    verify().set_game_mode(GameMode::Double);
    EXPECT_EQ(round().game_mode(), GameMode::Double);
    EXPECT_TRUE(static_texts().contains(MODE_DOUBLE));
    EXPECT_FALSE(static_texts().contains(MODE_BLACKOUT));
    canvas->set_static_ui({});
    verify().clear_tv_verification();
    EXPECT_TRUE(static_texts().contains(MODE_DOUBLE));

    // The dialog's pattern line shows the pattern at the moment of opening.
    verify().show_bingo_popup();
    EXPECT_EQ(described_labels(pop()).at(2)->text(), "CURRENT PATTERN: DOUBLE BINGO");
}

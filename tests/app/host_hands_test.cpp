// The round survives the host's own hands, on the real control window: no import, choice of
// game, stray key or Return throws a round away or breaks the next song; the claims and the
// small commands of the console take what a hurried host types.
#include "cards/card_store.h"
#include "library/library_store.h"
#include "phones/ui/phones_controller.h"
#include "tests/phones/phone_client.h"
#include "tests/support/app_fixture.h"
#include "tests/support/box_answerer.h"
#include "tests/support/fixture_songs.h"
#include "tests/support/tagged_song.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <SDL_mixer.h>
#include <algorithm>
#include <mutex>
#include <thread>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME_A = QStringLiteral("Game A");
const QString GAME_B = QStringLiteral("Game B");

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Six songs of one game on the committed fixture, which sounds for 4 s.
SongListPtr six_songs(const QString& game)
{
    auto songs = std::make_shared<SongList>();
    for (int i = 0; i < 6; ++i)
        songs->push_back(
            { fixture_song("steps.ogg"), QStringLiteral("%1 song %2").arg(game.right(1)).arg(i) });
    return songs;
}

class HostHandsTest : public AppTest
{
protected:
    // "Game A" and "Game B" stored; the console shown and active, as after a start, with
    // songs that start at their beginning, queued in list order, and no guest screen. A
    // question at the start (the resume offer) is answered before the window is active.
    TavixBingoApp& start(bool real_dialogs = false, bool asks_at_start = false)
    {
        GamesLibrary games;
        games.insert_or_assign(GAME_A, six_songs(GAME_A));
        games.insert_or_assign(GAME_B, six_songs(GAME_B));
        EXPECT_TRUE(save_library_file(paths().library_file, games));
        TavixBingoApp& a = make_app(real_dialogs);
        EXPECT_TRUE(a.audio_enabled());
        round().set_play_order(in_list_order);
        set(&Settings::start_offset, QStringLiteral("0"));
        set(&Settings::auto_play_active, false);
        window->setWindowState(Qt::WindowNoState);
        window->resize(1280, 950);
        window->show();
        window->activateWindow();
        if (!asks_at_start) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        return a;
    }

    // A name picked in the drop-down's open list, as the host picks it.
    void choose(const QString& game)
    {
        QComboBox* combo = library().game_selector();
        const int row = combo->findText(game);
        ASSERT_GE(row, 0) << game.toStdString();
        combo->setCurrentIndex(row);
        Q_EMIT combo->activated(row);
    }

    // "NEXT SONG >>", and its clip in.
    void next()
    {
        button("btn_next")->click();
        EXPECT_TRUE(wait_until([&] { return !playback().song_start_pending(); }));
    }

    // A folder of copies of the committed mp3, each tagged with its title.
    QString folder_of(const QString& name, const QStringList& titles) const
    {
        const QString folder = QDir(home()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < titles.size(); ++i)
            EXPECT_TRUE(tagged_copy(QStringLiteral(TUNELOT_FIXTURES "/playback/steps.mp3"),
                QDir(folder).filePath(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'))),
                titles[i]));
        return folder;
    }

    // "+ ADD FOLDER" with the folder and the name given.
    void add_folder(const QString& folder, const QString& name)
    {
        dialogs.folders = { folder };
        dialogs.texts = { name };
        button("btn_add_folder")->click();
        EXPECT_TRUE(settle());
    }

    QString counter() const { return text_of("lbl_song_counter"); }
    int count(const QString& kind) const { return int(dialogs.of_kind(kind).size()); }
};

} // namespace

// While songs have been played, "+ ADD FOLDER" adds its game beside the round and says so, and
// choosing another game asks first (No keeps the round). With no song played, both do exactly
// what they always did.
TEST_F(HostHandsTest, AnImportOrAnotherGameNeverEndsARoundUnasked)
{
    start();
    choose(GAME_A);
    ASSERT_EQ(count(QStringLiteral("question")), 0);
    next();
    next();
    ASSERT_EQ(counter(), QStringLiteral("Song: 2 / 6"));
    const SongListPtr game_a = round().songs();
    const std::deque<int> queue = round().play_queue();
    const QSet<QString> played = round().played_song_titles();
    const auto unchanged = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(round().game(), GAME_A);
        EXPECT_EQ(round().songs(), game_a);
        EXPECT_EQ(round().play_queue(), queue);
        EXPECT_EQ(round().played_song_titles(), played);
        EXPECT_EQ(counter(), QStringLiteral("Song: 2 / 6"));
        EXPECT_EQ(library().game_selector()->currentText(), GAME_A);
        EXPECT_EQ(library().song_list()->topLevelItemCount(), 6);
    };

    add_folder(folder_of(QStringLiteral("pub"), { "One", "Two", "Three" }), "Pub Night");
    unchanged("the import");
    EXPECT_EQ(
        combo_items(library().game_selector()), (QStringList { GAME_A, GAME_B, "Pub Night" }));
    EXPECT_EQ(load_library_file(paths().library_file).keys(),
        (QStringList { GAME_A, GAME_B, "Pub Night" }));
    ASSERT_EQ(count(QStringLiteral("info")), 1);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info"))[0].title, QStringLiteral("Success"));
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info"))[0].text,
        QStringLiteral("'Pub Night' was added to the library with 3 songs.\n\nThe round of "
                       "'Game A' goes on at song 2: choose 'Pub Night' in the list when you "
                       "want to play it."));
    EXPECT_TRUE(round().is_playing());

    // Another game, and the game already shown: asked, answered No (the default).
    for (const QString& game : { GAME_B, GAME_A }) {
        dialogs.shown.clear();
        choose(game);
        ASSERT_EQ(count(QStringLiteral("question")), 1);
        EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Change Game"));
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("End the round of 'Game A' at song 2?"));
        unchanged("No");
    }

    // Yes: what choosing a game always did.
    dialogs.yes_no = { true };
    choose(QStringLiteral("Pub Night"));
    EXPECT_EQ(round().game(), QStringLiteral("Pub Night"));
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 3"));
    EXPECT_TRUE(round().played_song_titles().isEmpty());

    // No song played now: no question, and an import selects its game as always, silently.
    dialogs.shown.clear();
    choose(GAME_B);
    EXPECT_EQ(round().game(), GAME_B);
    add_folder(folder_of(QStringLiteral("quiz"), { "Uno", "Dos" }), "Quiz");
    EXPECT_EQ(round().game(), QStringLiteral("Quiz"));
    EXPECT_EQ(library().game_selector()->currentText(), QStringLiteral("Quiz"));
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 2"));
    EXPECT_EQ(count(QStringLiteral("question")), 0);
    EXPECT_EQ(count(QStringLiteral("info")), 0);
}

// Importing under the name of a game that has songs asks before replacing them; No, the
// default, keeps the game as it was.
TEST_F(HostHandsTest, ImportingUnderTheNameOfAGameWithSongsAsksFirst)
{
    start();
    const QByteArray stored = file_bytes(paths().library_file);
    const QString folder = folder_of(QStringLiteral("ten"), { "One", "Two", "Three" });
    add_folder(folder, GAME_A);
    ASSERT_EQ(count(QStringLiteral("question")), 1);
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Replace Game"));
    EXPECT_EQ(dialogs.shown.back().text,
        QStringLiteral("'Game A' already holds 6 songs. Replace them with the songs of this "
                       "folder?"));
    EXPECT_EQ((*library().games().find(GAME_A))->size(), 6u);
    EXPECT_EQ(file_bytes(paths().library_file), stored);
    EXPECT_EQ(count(QStringLiteral("progress")), 0) << "nothing was walked";

    dialogs.yes_no = { true };
    add_folder(folder, GAME_A);
    EXPECT_EQ((*library().games().find(GAME_A))->size(), 3u);
    EXPECT_EQ(round().game(), GAME_A);
    EXPECT_EQ(load_library_file(paths().library_file).keys(), (QStringList { GAME_A, GAME_B }));
}

// The resume question after a crash keeps the round on Return (and Escape, and the close box);
// only a deliberate No discards it.
TEST_F(HostHandsTest, ReturnOnTheResumeQuestionKeepsTheRound)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        SCOPED_TRACE(key);
        start();
        choose(GAME_A);
        next();
        next();
        ASSERT_TRUE(settle());
        close_app(); // as a crash leaves it: the round kept for the next start
        ASSERT_TRUE(QFileInfo::exists(paths().show_state_file));

        BoxAnswerer host;
        host.press_key(QStringLiteral("Resume Game"), 100, key, [](QMessageBox* box) {
            EXPECT_EQ(box->text(), QStringLiteral("Resume \"Game A\" at song 2 of 6?"));
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        });
        start(true, true);
        ASSERT_TRUE(wait_until([&] { return host.idle(); }));
        ASSERT_TRUE(wait_until([&] { return round().game() == GAME_A; }));
        EXPECT_EQ(counter(), QStringLiteral("Song: 2 / 6"));
        EXPECT_EQ(round().played_song_titles().size(), 2);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(QFileInfo::exists(paths().show_state_file));
        close_app();
        QFile::remove(paths().show_state_file);
    }

    // No, clicked: the round is gone for good.
    start();
    choose(GAME_A);
    next();
    ASSERT_TRUE(settle());
    close_app();
    BoxAnswerer host;
    host.click(QStringLiteral("Resume Game"), 100, QMessageBox::No);
    start(true, true);
    ASSERT_TRUE(wait_until([&] { return host.idle(); }));
    EXPECT_TRUE(wait_until([&] { return !QFileInfo::exists(paths().show_state_file); }));
    EXPECT_TRUE(round().game().isEmpty());
}

// Stray keys never break the next song: the entries of the player take numbers of their range
// only (a comma for the point), Return and Escape leave them, and the transport's keys play,
// pause, skip and talk over while no entry has the keyboard, never while one has.
TEST_F(HostHandsTest, StrayKeysNeverBreakTheNextSong)
{
    start();
    choose(GAME_A);
    const auto entry = [&](const char* name) { return control<QLineEdit>(name); };
    const auto type_into = [&](QLineEdit* into, const QString& keys) {
        QTest::mouseClick(into, Qt::LeftButton);
        ASSERT_TRUE(into->hasFocus());
        QTest::keyClick(into, Qt::Key_End);
        QTest::keyClicks(into, keys);
    };

    // A "p" or a Space typed after the last digit is refused; Return leaves the entry.
    type_into(entry("ent_play_duration"), QStringLiteral("p "));
    EXPECT_EQ(entry("ent_play_duration")->text(), QStringLiteral("42"));
    QTest::keyClick(entry("ent_play_duration"), Qt::Key_Return);
    EXPECT_FALSE(entry("ent_play_duration")->hasFocus());
    type_into(entry("ent_fade_in_time"), QStringLiteral(" x"));
    EXPECT_EQ(entry("ent_fade_in_time")->text(), QStringLiteral("1.0"));
    // A second point, and a comma for the point.
    QTest::keyClicks(entry("ent_fade_in_time"), QStringLiteral("."));
    EXPECT_EQ(entry("ent_fade_in_time")->text(), QStringLiteral("1.0"));
    entry("ent_fade_in_time")->selectAll();
    QTest::keyClicks(entry("ent_fade_in_time"), QStringLiteral("0,5"));
    EXPECT_EQ(entry("ent_fade_in_time")->text(), QStringLiteral("0.5"));
    EXPECT_EQ(app->settings().get().fade_in_time.value, 0.5);
    QTest::keyClick(entry("ent_fade_in_time"), Qt::Key_Escape);
    EXPECT_FALSE(entry("ent_fade_in_time")->hasFocus());
    // Past its range a key is refused; an entry left empty goes back to its number.
    entry("ent_start_offset")->selectAll();
    type_into(entry("ent_start_offset"), QStringLiteral("99999"));
    EXPECT_EQ(entry("ent_start_offset")->text(), QStringLiteral("0999"));
    entry("ent_start_offset")->selectAll();
    QTest::keyClick(entry("ent_start_offset"), Qt::Key_Backspace);
    EXPECT_EQ(entry("ent_start_offset")->text(), QString());
    EXPECT_EQ(app->settings().get().start_offset.value, 999);
    entry("ent_start_offset")->selectAll();
    QTest::keyClicks(entry("ent_start_offset"), QStringLiteral("0"));
    EXPECT_EQ(app->settings().get().start_offset.value, 0);
    QTest::keyClick(entry("ent_start_offset"), Qt::Key_Backspace);
    QTest::keyClick(entry("ent_start_offset"), Qt::Key_Return);
    EXPECT_EQ(entry("ent_start_offset")->text(), QStringLiteral("0"));
    const Settings& s = app->settings().get();
    EXPECT_EQ(s.play_duration.value, 42);
    EXPECT_EQ(s.start_offset.value, 0);

    // The keys of the transport, with the keyboard in no entry.
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(keys, Qt::Key_N);
    ASSERT_TRUE(wait_until([&] { return round().is_playing(); }));
    EXPECT_EQ(counter(), QStringLiteral("Song: 1 / 6"));
    EXPECT_EQ(count(QStringLiteral("error")), 0);
    QTest::keyClick(keys, Qt::Key_Space);
    EXPECT_TRUE(round().is_paused());
    QTest::keyClick(keys, Qt::Key_Space);
    EXPECT_FALSE(round().is_paused());
    QTest::keyClick(keys, Qt::Key_T);
    EXPECT_EQ(button("btn_mute")->text(), QStringLiteral("UNMUTE"));
    QTest::keyClick(keys, Qt::Key_T);
    EXPECT_EQ(button("btn_mute")->text(), QStringLiteral("TALKOVER"));
    QTest::keyClick(keys, Qt::Key_N);
    EXPECT_EQ(counter(), QStringLiteral("Song: 2 / 6"));

    // With the keyboard in an entry, they are keys of the entry (and refused there).
    type_into(entry("ent_reveal_time"), QStringLiteral("n t"));
    EXPECT_EQ(entry("ent_reveal_time")->text(), QStringLiteral("15"));
    EXPECT_EQ(counter(), QStringLiteral("Song: 2 / 6"));
    EXPECT_FALSE(round().is_paused());
    EXPECT_EQ(button("btn_mute")->text(), QStringLiteral("TALKOVER"));
    EXPECT_TRUE(dialogs.shown.empty());

    // The buttons and the manual name the keys.
    EXPECT_TRUE(button("btn_play_pause")->toolTip().contains(QStringLiteral("(key: Space)")));
    EXPECT_TRUE(button("btn_next")->toolTip().contains(QStringLiteral("(key: N)")));
    EXPECT_TRUE(button("btn_mute")->toolTip().contains(QStringLiteral("(key: T)")));
    button("btn_user_manual")->click();
    auto* manual = window->findChild<QPlainTextEdit*>(QStringLiteral("manual_text"));
    ASSERT_TRUE(manual);
    const QString guide = manual->toPlainText();
    EXPECT_TRUE(guide.startsWith(paths().user_manual_text));
    for (const char* line :
        { "   - Space: PLAY / PAUSE.  N: NEXT SONG >>.  T: TALKOVER.", "6. KEYS OF THE PLAYER",
            "7. A ROUND IS NEVER LOST BY ACCIDENT", "8. CHECKING CARDS", "9. PAPER AND CARDS",
            "10. EVEN LOUDNESS", "11. PHONES", "12. PLAYED-SONGS REPORT", "13. YOUR VENUE",
            "14. EACH SONG AT ITS BEST MOMENT", "15. PATTERNS, STAGES AND THE FORECAST" })
        EXPECT_TRUE(guide.contains(QLatin1String(line))) << line;
}

// A card's cells come from distinct titles, no two cards of a game hold the same titles, and
// the import says which titles several songs share.
TEST_F(HostHandsTest, NoCardHoldsATitleTwiceAndNoTwoCardsAreTheSame)
{
    start();
    QStringList titles { "Hello", "Africa", "Hello", "Africa", "Hello" };
    for (int i = 0; i < 22; ++i)
        titles.append(QStringLiteral("Song %1").arg(i));
    add_folder(folder_of(QStringLiteral("dups"), titles), "Pub Night");
    ASSERT_EQ(round().game(), QStringLiteral("Pub Night"));
    ASSERT_EQ(count(QStringLiteral("info")), 1);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info"))[0].title, QStringLiteral("Success"));
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info"))[0].text,
        QStringLiteral("'Pub Night' was added to the library with 27 songs.\n\n3 songs are titled "
                       "'Hello'.\n2 songs are titled 'Africa'.\nA card holds each title once."));

    // 30 songs of 27 distinct titles (351 sets of 25 can be made of them): 40 cards, each of
    // 25 distinct titles, no two of the same titles.
    dialogs.shown.clear();
    titles.append({ "Song 22", "Song 23", "Song 24" });
    dialogs.yes_no = { true }; // replace "Pub Night"
    add_folder(folder_of(QStringLiteral("dups30"), titles), "Pub Night");
    ASSERT_EQ(round().songs()->size(), 30u);
    cards().set_document_opener([](const QString&) { return true; });
    dialogs.integers = { 20 }; // 40 cards on two-card sheets
    button("btn_generate_cards")->click();
    ASSERT_TRUE(settle());
    const GameCards* issued = card_store().cards().find(QStringLiteral("Pub Night"));
    ASSERT_TRUE(issued);
    ASSERT_EQ(issued->size(), 40u);
    QSet<QString> sets;
    for (const auto& [number, card] : *issued) {
        SCOPED_TRACE(number.toStdString());
        ASSERT_EQ(card.titles.size(), 25);
        const QSet<QString> distinct(card.titles.begin(), card.titles.end());
        EXPECT_EQ(distinct.size(), 25) << card.titles.join(", ").toStdString();
        QStringList sorted = card.titles;
        sorted.sort();
        sets.insert(sorted.join(u'\n'));
    }
    EXPECT_EQ(sets.size(), 40) << "two cards hold the same titles";
}

// A song sounding or paused when the host switches game is the old game's: it never enters the
// new game's history, nor is told to the phones as revealed.
TEST_F(HostHandsTest, ASongLeftForAnotherGameNeverReachesItsHistoryOrThePhones)
{
    for (const bool paused : { false, true }) {
        SCOPED_TRACE(paused);
        start();
        app->phones().listen_on(QStringLiteral("127.0.0.1"), { 0 });
        ASSERT_TRUE(app->phones().set_on(true));
        const unsigned short port = app->phones().port();
        // A phone following the round from a thread of its own; every reveal it is told.
        std::mutex mutex;
        QStringList revealed;
        bool followed = false;
        std::thread phone([&] {
            using namespace tunelot::phones;
            phones::testing::WsClient ws(port);
            if (!ws.open() || !ws.send(HelloMessage {}))
                return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < end) {
                const std::optional<std::string> text = ws.receive(std::chrono::seconds(10));
                if (!text)
                    return;
                const std::optional<ConsoleMessage> message = decode_console_message(*text);
                const std::lock_guard lock(mutex);
                if (message && std::holds_alternative<StateMessage>(*message))
                    followed = true;
                if (message && std::holds_alternative<RevealedMessage>(*message))
                    revealed.append(
                        QString::fromStdString(std::get<RevealedMessage>(*message).title));
            }
        });
        ASSERT_TRUE(wait_until([&] {
            const std::lock_guard lock(mutex);
            return followed;
        }));

        choose(GAME_A);
        next();
        ASSERT_TRUE(round().is_playing());
        if (paused)
            button("btn_play_pause")->click();
        const QString left = *round().current_song();
        dialogs.yes_no = { true }; // "End the round of 'Game A' at song 1?"
        choose(GAME_B);
        ASSERT_EQ(round().game(), GAME_B);
        next();
        next();
        ASSERT_EQ(counter(), QStringLiteral("Song: 2 / 6"));
        EXPECT_EQ(history_texts(round().played_history()),
            QStringList { QStringLiteral("#1: B song 0") });
        EXPECT_EQ(control<QListWidget>("history_list")->count(), 1);
        pump(200); // the phones' messages on their way
        {
            const std::lock_guard lock(mutex);
            EXPECT_EQ(revealed, QStringList { QStringLiteral("B song 0") }) << left.toStdString();
        }
        app->phones().set_on(false); // the phone is told, and its connection closes
        phone.join();
        close_app();
        QFile::remove(paths().show_state_file);
        dialogs.shown.clear();
    }
}

// In the verification dialog, Return in the card entry verifies, the number is read as the
// card prints it and people say it, and text that is no number gets a hint in the dialog.
TEST_F(HostHandsTest, TheCardNumberAsPrintedAndReturnVerify)
{
    CardDatabase issued;
    issued[GAME_A].insert_or_assign(
        QStringLiteral("12"), QStringList(25, QStringLiteral("A song 0")));
    ASSERT_TRUE(save_cards_file(paths().cards_file, issued));
    start();
    choose(GAME_A);
    next();
    button("btn_bingo")->click();
    QLineEdit* entry = verify().card_entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(verify().pop()->focusWidget(), entry);
    QLabel* hint = verify().pop()->findChild<QLabel*>(QStringLiteral("lbl_card_hint"));
    ASSERT_TRUE(hint);
    for (const char* typed : { "#12", "No. 12", "card 12", "CARD # 12", "12" }) {
        SCOPED_TRACE(typed);
        dialogs.shown.clear();
        entry->clear();
        QTest::keyClicks(entry, QLatin1String(typed));
        QTest::keyClick(entry, Qt::Key_Return);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("BINGO!"));
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("CARD #12 IS A SINGLE BINGO WINNER!"));
        EXPECT_FALSE(hint->isVisible());
    }
    dialogs.shown.clear();
    entry->clear();
    QTest::keyClicks(entry, QStringLiteral("twelve"));
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Type the number printed on the card, e.g. 12"));
    QTest::keyClick(entry, Qt::Key_Backspace); // typing again takes the hint away
    EXPECT_FALSE(hint->isVisible());
    verify().pop()->close();
}

// After "MASTER RESET" mid-round the songs that go on playing are the old game's: the report
// files them under its name, never under a file with none.
TEST_F(HostHandsTest, AfterAMasterResetTheReportKeepsTheGamesName)
{
    start();
    choose(GAME_A);
    next();
    ASSERT_TRUE(round().is_playing());
    dialogs.yes_no = { true };
    button("btn_master_reset")->click();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(round().game().isEmpty());
    next();
    ASSERT_TRUE(round().is_playing());
    next();
    ASSERT_TRUE(round().is_playing());
    const QDir reports(QDir(home()).filePath(QStringLiteral("Desktop/TAVIX_Played_Songs")));
    const QStringList files = reports.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Game_A_"))) << files[0].toStdString();
    const QList<QByteArray> lines = file_bytes(reports.filePath(files[0])).split('\n');
    // The heading, the song before the reset and the one after it, and the end of the file.
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[1].contains(",Game A,A song 0,"));
    EXPECT_TRUE(lines[2].contains(",Game A,A song 1,"));
}

// More than 1,000 cards at once asks first (No, the default, prints nothing).
TEST_F(HostHandsTest, ABatchOfMoreThanAThousandCardsAsksFirst)
{
    start();
    auto songs = std::make_shared<SongList>();
    for (int i = 0; i < 30; ++i)
        songs->push_back({ QStringLiteral("/music/%1.mp3").arg(i), QStringLiteral("T %1").arg(i) });
    library().add_game(QStringLiteral("Hall"), *songs);
    ASSERT_TRUE(settle());
    cards().set_document_opener([](const QString&) { return true; });
    const struct
    {
        const char* layout;
        long long count;
        const char* question;
    } cases[] = {
        { "radio_layout_1", 1001, "Print 1001 cards (1001 sheets)?" },
        { "radio_layout_4", 5000, "Print 20000 cards (5000 sheets)?" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        dialogs.shown.clear();
        control<QAbstractButton>(c.layout)->click();
        dialogs.integers = { c.count };
        button("btn_generate_cards")->click();
        ASSERT_EQ(count(QStringLiteral("question")), 1);
        EXPECT_EQ(dialogs.of_kind(QStringLiteral("question"))[0].title, QStringLiteral("Print"));
        EXPECT_EQ(dialogs.of_kind(QStringLiteral("question"))[0].text, QLatin1String(c.question));
        ASSERT_TRUE(settle());
        EXPECT_FALSE(card_store().cards().find(QStringLiteral("Hall"))) << "a card was issued";
        EXPECT_FALSE(QFileInfo::exists(paths().cards_file));
    }
}

// "12.5" typed in the sheets prompt is refused (never read as 125); a whole number prints.
TEST_F(HostHandsTest, TheSheetsPromptTakesAWholeNumberOnly)
{
    start(true);
    auto songs = std::make_shared<SongList>();
    for (int i = 0; i < 30; ++i)
        songs->push_back({ QStringLiteral("/music/%1.mp3").arg(i), QStringLiteral("T %1").arg(i) });
    round().set_play_order(in_list_order);
    library().add_game(QStringLiteral("Hall"), *songs);
    ASSERT_TRUE(settle());
    cards().set_document_opener([](const QString&) { return true; });
    bool answered = false, ok_after_point = true;
    QString label_after_point;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible() || answered)
            return;
        answered = true;
        auto* entry = prompt->findChild<QLineEdit*>();
        QPushButton* ok = prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // Typed straight away: the number shown is replaced.
        QTest::keyClicks(entry, QStringLiteral("12.5"));
        EXPECT_EQ(entry->text(), QStringLiteral("12.5"));
        ok_after_point = ok->isEnabled();
        label_after_point = prompt->labelText();
        QTest::keyClick(entry, Qt::Key_Return);
        if (ok_after_point || !prompt->isVisible()) {
            prompt->reject();
            return;
        }
        entry->selectAll();
        QTest::keyClicks(entry, QStringLiteral("12"));
        QTest::keyClick(entry, Qt::Key_Return);
    });
    host.start(20);
    BoxAnswerer boxes;
    boxes.click(QStringLiteral("Success"), 50, QMessageBox::Ok);
    button("btn_generate_cards")->click();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(wait_until([&] { return boxes.idle(); }));
    host.stop();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(ok_after_point);
    EXPECT_EQ(label_after_point,
        QStringLiteral("How many sheets (2 cards per sheet)?\n\nA whole number from 1 to 5000, "
                       "please."));
    const GameCards* issued = card_store().cards().find(QStringLiteral("Hall"));
    ASSERT_TRUE(issued);
    EXPECT_EQ(issued->size(), 24u); // 12 sheets of two
}

// A title of blanks is refused as an empty one is; "DELETE TRACK" with several rows selected
// asks for them all and removes them all.
TEST_F(HostHandsTest, BlankTitlesAreRefusedAndDeleteTrackTakesEverySelectedRow)
{
    start();
    choose(GAME_A);
    QTreeWidget* tree = library().song_list();
    const QByteArray stored = file_bytes(paths().library_file);
    const QRect row_1 = tree->visualItemRect(tree->topLevelItem(1));
    tree->setCurrentItem(tree->topLevelItem(1));
    dialogs.texts = { QStringLiteral("   ") };
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row_1.center());
    ASSERT_EQ(count(QStringLiteral("text")), 1);
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Rename"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("A song 1"));
    EXPECT_EQ((*round().songs())[1].title, QStringLiteral("A song 1"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(file_bytes(paths().library_file), stored);

    tree->clearSelection();
    for (int row : { 0, 2, 3, 5 })
        tree->topLevelItem(row)->setSelected(true);
    dialogs.shown.clear();
    dialogs.yes_no = { true };
    button("btn_delete_track")->click();
    ASSERT_EQ(count(QStringLiteral("question")), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Delete"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Remove 4 tracks?"));
    ASSERT_TRUE(settle());
    const QStringList left { "A song 1", "A song 4" };
    QStringList rows, songs, queued;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows.append(tree->topLevelItem(i)->text(0));
    const GamesLibrary library_now = load_library_file(paths().library_file);
    for (const SongEntry& song : **library_now.find(GAME_A))
        songs.append(song.title);
    for (int position : round().play_queue())
        queued.append((*round().songs())[size_t(position)].title);
    EXPECT_EQ(rows, left);
    EXPECT_EQ(songs, left);
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, left);
}

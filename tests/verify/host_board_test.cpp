// The host's eye on the real control window: the win board in the stats bar through printing,
// playing and a claim, the "Also at bingo:" line, a guest screen that never shows the board,
// and the played-songs report over a night, with real song files on the dummy audio driver.
#include "cards/card_store.h"
#include "common/brand.h"
#include "guest/ui/guest_window.h"
#include "library/library_store.h"
#include "tests/support/app_fixture.h"
#include "verify/ui/pattern_dialogs.h"
#include "verify/ui/pattern_grid.h"
#include "verify/ui/patterns_controller.h"
#include "verify/win_patterns.h"

#include <QDataStream>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <random>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME = QStringLiteral("Pub Night");
const QString QUIZ = QStringLiteral("Quiz, \"Late\"");
const QString ODD_TITLE = QStringLiteral("Hello, \"World\"\nAgain");

// A mono 16-bit tone of `seconds` at 8 kHz: a real song file that the mixer plays.
void write_tone(const QString& path, double seconds)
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
        out << qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
}

// What the board should say, worked out the slow way: every card judged as a claim is, and a
// card is one away when it does not win but one more of its own titles would make it win.
QString expected_label(const GameCards& cards, const QSet<QString>& played, const Pattern& pattern)
{
    QStringList winners;
    long long away = 0;
    for (const auto& [key, card] : cards) {
        if (key != QString::number(key.toLongLong()))
            continue; // a number no claim can reach
        if (pattern_wins(card.titles, played, pattern)) {
            winners << QStringLiteral("#") + key;
            continue;
        }
        for (const QString& title : card.titles) {
            QSet<QString> more = played;
            more.insert(title);
            if (pattern_wins(card.titles, more, pattern)) {
                ++away;
                break;
            }
        }
    }
    std::sort(winners.begin(), winners.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    QString text = QStringLiteral("AT BINGO: %1").arg(winners.size());
    if (!winners.isEmpty() && winners.size() <= 5)
        text += QStringLiteral(" (") + winners.join(QStringLiteral(", ")) + u')';
    return text + QStringLiteral("   ONE AWAY: %1").arg(away);
}

} // namespace

class HostBoardTest : public AppTest
{
protected:
    // A game of 26 songs (enough to print), the first one titled with a comma, a quote and a line
    // feed, and a second game of 2 songs, in the library; `issued` in the cards file. Then the
    // console over them (see start_console).
    TavixBingoApp& make_night(const GameCards& issued = {})
    {
        QDir(home()).mkpath(QStringLiteral("music"));
        const auto songs = std::make_shared<SongList>();
        for (int i = 0; i < 26; ++i) {
            const QString path = QDir(home()).filePath(QStringLiteral("music/%1.wav").arg(i));
            write_tone(path, 4.0);
            songs->push_back({ path, i == 0 ? ODD_TITLE : QStringLiteral("Song %1").arg(i) });
        }
        GamesLibrary games;
        games.insert_or_assign(GAME, songs);
        games.insert_or_assign(
            QUIZ, std::make_shared<SongList>(SongList { (*songs)[1], (*songs)[2] }));
        EXPECT_TRUE(save_library_file(paths().library_file, games));
        if (!issued.empty()) {
            CardDatabase db;
            db[GAME] = issued;
            EXPECT_TRUE(save_cards_file(paths().cards_file, db));
        }
        return start_console();
    }

    // The console over the stores (never offered an earlier round), short settings, the songs
    // queued in the order planned, and GAME chosen.
    TavixBingoApp& start_console()
    {
        QFile::remove(paths().show_state_file);
        auto& a = make_app();
        set(&Settings::start_offset, QStringLiteral("0"));
        set(&Settings::play_duration, QStringLiteral("30"));
        set(&Settings::fade_in_time, QStringLiteral("0"));
        set(&Settings::fade_out_time, QStringLiteral("0"));
        set(&Settings::reveal_time, QStringLiteral("0"));
        round().set_play_order([this](int n) { return planned_order(n); });
        choose_game(GAME);
        return a;
    }

    void choose_game(const QString& game)
    {
        QComboBox* selector = library().game_selector();
        selector->setCurrentIndex(selector->findText(game));
        library().on_game_selected();
    }

    // The order the next selection or Stop queues the songs in: the planned positions first,
    // then the others in list order.
    std::deque<int> planned_order(int n) const
    {
        std::deque<int> order;
        for (int position : planned_)
            if (position < n && std::find(order.begin(), order.end(), position) == order.end())
                order.push_back(position);
        for (int position = 0; position < n; ++position)
            if (std::find(order.begin(), order.end(), position) == order.end())
                order.push_back(position);
        return order;
    }
    void plan(std::deque<int> positions) { planned_ = std::move(positions); }

    // Starts the song titled `title`, which the plan put next, and waits until its sound has
    // begun.
    void play_title(const QString& title)
    {
        ASSERT_FALSE(round().play_queue().empty());
        const int next = round().play_queue().front();
        ASSERT_EQ((*round().songs())[size_t(next)].title, title) << "the song planned next";
        playback().play_next_song();
        ASSERT_TRUE(wait_until([&] { return !playback().song_start_pending(); }));
        ASSERT_TRUE(round().is_playing());
    }

    QString board() const { return text_of("lbl_win_board"); }
    QString expected() const
    {
        return expected_label(
            *card_store().cards().find(GAME), round().played_song_titles(), round().pattern());
    }

    QString read_report(const QString& game)
    {
        QFile file(QDir(home()).filePath(
            QStringLiteral("Desktop/TAVIX_Played_Songs/%1_2026-12-16.csv").arg(game)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The report's clocks: a fixed evening, and a steady clock the test moves on.
    void fake_clocks()
    {
        app->report().set_clocks(
            [] { return QDateTime(QDate(2026, 12, 16), QTime(21, 0, 0)); }, [this] { return ms_; });
    }
    qint64 ms_ = 0;
    std::deque<int> planned_;
};

TEST_F(HostBoardTest, BoardFollowsPrintingPlayingAndAClaim)
{
    make_night();
    EXPECT_EQ(board(), QString()); // no cards yet
    ASSERT_FALSE(label("lbl_win_board")->isHidden());

    dialogs.integers.push_back(4); // four sheets of two cards
    cards().set_document_opener([](const QString&) { return true; });
    cards().generate_cards();
    ASSERT_TRUE(settle());
    ASSERT_EQ(card_store().cards().find(GAME)->size(), 8u);
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 0   ONE AWAY: 0"));

    // A hand-edited copy of card 1 under 30, and one under a number no claim can reach: written
    // into the cards file, and the console started again over it, card 1's first row to be
    // played first.
    const CardRecord one = card_store().cards().find(GAME)->find(QStringLiteral("1"))->titles;
    close_app();
    CardDatabase edited = load_cards_file(paths().cards_file);
    edited[GAME].insert_or_assign(QStringLiteral("30"), StoredCard(one));
    edited[GAME].insert_or_assign(QStringLiteral("007"), StoredCard(one));
    ASSERT_TRUE(save_cards_file(paths().cards_file, edited));
    const SongListPtr songs_ptr = *load_library_file(paths().library_file).find(GAME);
    const SongList& songs = *songs_ptr;
    std::deque<int> first_row;
    for (int cell = 0; cell < 5; ++cell)
        for (size_t i = 0; i < songs.size(); ++i)
            if (songs[i].title == one.at(cell))
                first_row.push_back(int(i));
    ASSERT_EQ(first_row.size(), 5u);
    plan(first_row);
    start_console();
    ASSERT_EQ(card_store().cards().find(GAME)->size(), 10u);
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 0   ONE AWAY: 0"));

    guest().open_second_screen();
    for (int cell = 0; cell < 5; ++cell) {
        play_title(one.at(cell));
        SCOPED_TRACE(cell);
        EXPECT_EQ(board(), expected());
    }
    EXPECT_TRUE(board().startsWith(QStringLiteral("AT BINGO: ")));
    EXPECT_TRUE(board().contains(QStringLiteral("#1")) && board().contains(QStringLiteral("#30")));

    verify().set_game_mode(GameMode::Blackout);
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 0   ONE AWAY: 0"));
    verify().set_game_mode(GameMode::Single);

    // The claim of card 1 names card 30 (and any other card at bingo) under the entry.
    verify().show_bingo_popup();
    QDialog* pop = verify().pop();
    verify().card_entry()->setText(QStringLiteral("1"));
    pop->findChild<QPushButton*>(QStringLiteral("btn_verify_card"))->click();
    ASSERT_EQ(dialogs.of_kind(QStringLiteral("info")).back().text,
        QStringLiteral("CARD #1 IS A SINGLE BINGO WINNER!"));
    auto* also = pop->findChild<QLabel*>(QStringLiteral("lbl_also_at_bingo"));
    ASSERT_TRUE(also);
    EXPECT_TRUE(also->isVisible());
    QStringList others;
    for (const auto& [key, card] : *card_store().cards().find(GAME))
        if (key != QStringLiteral("1") && key != QStringLiteral("007")
            && pattern_wins(card.titles, round().played_song_titles(), round().pattern()))
            others << QStringLiteral("#") + key;
    std::sort(others.begin(), others.end(),
        [](const QString& x, const QString& y) { return x.toInt() < y.toInt(); });
    EXPECT_EQ(also->text(), QStringLiteral("Also at bingo: ") + others.join(QStringLiteral(", ")));

    // A losing card says nothing more.
    verify().set_game_mode(GameMode::Blackout);
    verify().card_entry()->setText(QStringLiteral("30"));
    pop->findChild<QPushButton*>(QStringLiteral("btn_verify_card"))->click();
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("warning")).size(), 1u);
    EXPECT_FALSE(also->isVisible());
    pop->close();

    // The guest screen's composed frame never holds the board's text, over a few frames.
    ASSERT_TRUE(guest().second_window());
    GuestCanvas* canvas = guest().second_window()->canvas();
    ASSERT_TRUE(canvas);
    QSignalSpy frames(guest().second_window()->frame_timer(), &QTimer::timeout);
    ASSERT_TRUE(wait_until([&] { return frames.count() >= 3; }));
    for (const FrameItems* items : { &canvas->content(), &canvas->static_ui() })
        for (const FrameItem& item : *items) {
            EXPECT_FALSE(item.text.contains(QStringLiteral("AT BINGO"))) << item.text.toStdString();
            EXPECT_FALSE(item.text.contains(QStringLiteral("ONE AWAY")));
        }

    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 0   ONE AWAY: 0"));
    choose_game(QUIZ);
    EXPECT_EQ(board(), QString()); // a game without cards
}

// A pattern drawn in the console's own window ("YOUR PATTERNS"), played for two rounds of the
// songs in random orders: after every song the board's counts are those of judging every card
// again, and the verification names the pattern.
TEST_F(HostBoardTest, TheBoardOfADrawnPatternEqualsAFullJudgementAfterEverySong)
{
    make_night();
    dialogs.integers.push_back(12); // 24 cards
    cards().set_document_opener([](const QString&) { return true; });
    cards().generate_cards();
    ASSERT_TRUE(settle());
    ASSERT_EQ(card_store().cards().find(GAME)->size(), 24u);

    // An L: the left column and the bottom row.
    button("btn_own_patterns")->click();
    auto* drawing = dynamic_cast<OwnPatternsDialog*>(app->patterns().patterns_dialog());
    ASSERT_TRUE(drawing);
    for (int cell : { 0, 5, 10, 15, 20, 21, 22, 23, 24 })
        QTest::mouseClick(drawing->grid(), Qt::LeftButton, {}, drawing->grid()->cell_centre(cell));
    QTest::keyClicks(drawing->name_entry(), QStringLiteral("Big L"));
    drawing->findChild<QPushButton*>(QStringLiteral("btn_save_pattern"))->click();
    drawing->findChild<QPushButton*>(QStringLiteral("btn_play_pattern"))->click();
    drawing->close();
    ASSERT_EQ(round().pattern().name, QStringLiteral("Big L"));
    ASSERT_EQ(
        mask_rows(round().pattern().masks.at(0)), QStringLiteral("#..../#..../#..../#..../#####"));

    std::mt19937 random(20261216);
    for (int night = 0; night < 2; ++night) {
        std::deque<int> order;
        for (int i = 0; i < 26; ++i)
            order.push_back(i);
        std::shuffle(order.begin(), order.end(), random);
        plan(order);
        dialogs.yes_no.push_back(true);
        playback().ask_stop_and_reset();
        EXPECT_EQ(board(), expected());
        for (const int position : order) {
            play_title((*round().songs())[size_t(position)].title);
            SCOPED_TRACE(round().song_counter());
            ASSERT_EQ(board(), expected());
        }
        EXPECT_TRUE(board().startsWith(QStringLiteral("AT BINGO: 24")));
    }

    verify().show_bingo_popup();
    verify().card_entry()->setText(QStringLiteral("5"));
    verify().pop()->findChild<QPushButton*>(QStringLiteral("btn_verify_card"))->click();
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info")).back().text,
        QStringLiteral("CARD #5 IS A Big L WINNER!"));
    verify().pop()->close();
}

// The night of the report: a pause, a Next, a Stop, another game, and the program closed while
// a song plays. Each song is a line of its game's file with the seconds it was heard.
TEST_F(HostBoardTest, PlayedSongsReportOverANight)
{
    plan({ 0, 5 });
    make_night();
    fake_clocks();
    const QString music = QDir(home()).filePath(QStringLiteral("music/"));
    // Two songs' artists, as an import reads them from the tags; the others have none.
    SongNote five;
    five.artist = QStringLiteral("Earth, Wind & Fire");
    app->notes().set_note(music + "5.wav", five);
    SongNote two;
    two.artist = QStringLiteral("Queen");
    app->notes().set_note(music + "2.wav", two);

    play_title(ODD_TITLE);
    ms_ += 5000;
    playback().play_or_pause(); // pause for 3 s
    ms_ += 3000;
    playback().play_or_pause();
    ms_ += 2000;
    play_title(QStringLiteral("Song 5")); // Next: the first song heard 7 s
    ms_ += 4000;
    plan({ 6 });
    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    ms_ += 9000; // nothing plays after the Stop
    // The report names the pattern each song was played for.
    round().set_pattern(*builtin_pattern(QStringLiteral("X")));
    play_title(QStringLiteral("Song 6"));
    ms_ += 1500;
    plan({ 1 });
    choose_game(QUIZ);
    play_title(QStringLiteral("Song 2"));
    ms_ += 2500;
    app.reset(); // the window closed

    const QString header
        = QStringLiteral("started,game,title,file,seconds_played,artist,pattern\r\n");
    const QString evening = QStringLiteral("2026-12-16T21:00:00,");
    EXPECT_EQ(read_report(QStringLiteral("Pub_Night")),
        header + evening + "Pub Night,\"Hello, \"\"World\"\"\nAgain\"," + music
            + "0.wav,7.0,,SINGLE BINGO\r\n" + evening + "Pub Night,Song 5," + music
            + "5.wav,4.0,\"Earth, Wind & Fire\",SINGLE BINGO\r\n" + evening + "Pub Night,Song 6,"
            + music + "6.wav,1.5,,X\r\n");
    // The game's name in the file's name as in the card sheets' (no quotes, blanks made _).
    EXPECT_EQ(read_report(QStringLiteral("Quiz,_Late")),
        header + evening + "\"Quiz, \"\"Late\"\"\",Song 2," + music + "2.wav,2.5,Queen,X\r\n");
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("error")).empty());
}

// A report that cannot be written shows nothing and changes nothing of the round; without a
// folder of its own on the Desktop it goes to the data folder.
TEST_F(HostBoardTest, AnUnwritableReportChangesNothingElse)
{
    QDir(home()).mkpath(QStringLiteral("Desktop/TAVIX_Played_Songs/Pub_Night_2026-12-16.csv"));
    plan({ 1, 2 });
    make_night();
    fake_clocks();
    play_title(QStringLiteral("Song 1"));
    play_title(QStringLiteral("Song 2"));
    plan({ 3, 4 });
    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    EXPECT_EQ(dialogs.shown.size(), 1u); // the Stop question alone
    EXPECT_TRUE(round().played_history().isEmpty());
    EXPECT_FALSE(round().is_playing());
    play_title(QStringLiteral("Song 3"));
    EXPECT_EQ(round().played_song_titles(), QSet<QString> { QStringLiteral("Song 3") });
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // The Desktop folder taken by a file: the data folder holds the report.
    ASSERT_TRUE(
        QDir(home()).rmdir(QStringLiteral("Desktop/TAVIX_Played_Songs/Pub_Night_2026-12-16.csv")));
    ASSERT_TRUE(QDir(home()).rmdir(QStringLiteral("Desktop/TAVIX_Played_Songs")));
    QFile blocker(QDir(home()).filePath(QStringLiteral("Desktop/TAVIX_Played_Songs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    play_title(QStringLiteral("Song 4"));
    QFile fallback(QDir(paths().data_folder).filePath(QStringLiteral("Pub_Night_2026-12-16.csv")));
    ASSERT_TRUE(fallback.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fallback.readAll().contains(",Song 3,"));
}

// Verification on its own, built as the console builds it: the card store over a real cards
// file, the round, and the verification with its dialog and the host's win board, on the worker
// threads; a claimed card looked up by the number typed or by a phone's claim.
#include "cards/card_repeats.h"
#include "cards/card_store.h"
#include "common/brand.h"
#include "common/store_writer.h"
#include "common/worker_threads.h"
#include "round/round.h"
#include "tests/support/app_fixture.h"
#include "verify/drawn_pattern.h"
#include "verify/ui/verify_controller.h"
#include "verify/win_board.h"

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <random>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME = QStringLiteral("Pub Night");
const QString QUIZ = QStringLiteral("Quiz");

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

} // namespace

class CardCheckTest : public TempHomeTest
{
protected:
    void TearDown() override
    {
        verify_.reset();
        store_.reset();
        workers_.reset();
        writer_.reset();
        round_.reset();
        window_.reset();
        TempHomeTest::TearDown();
    }

    // The night: cards 7 and 12 of GAME (and `more_cards`) and card 3 of QUIZ in the cards file,
    // read as the console reads it at start; GAME chosen, its songs "Song A", "Song B",
    // "Song C" and then "Song 4" … up to `songs`.
    void make_night(const GameCards& more_cards = {}, int songs = 3)
    {
        CardDatabase issued;
        issued[GAME].insert_or_assign(QStringLiteral("7"), card_seven());
        issued[GAME].insert_or_assign(QStringLiteral("12"), card_twelve());
        for (const auto& [key, card] : more_cards)
            issued[GAME].insert_or_assign(key, card);
        issued[QUIZ].insert_or_assign(QStringLiteral("3"), card_twelve());
        ASSERT_TRUE(save_cards_file(paths().cards_file, issued));
        songs_ = std::make_shared<SongList>();
        for (int i = 0; i < songs; ++i) {
            const QString title = i < 3 ? QStringLiteral("Song %1").arg(QChar(u'A' + i))
                                        : QStringLiteral("Song %1").arg(i + 1);
            songs_->push_back({ QStringLiteral("/music/%1.mp3").arg(i), title });
        }
        window_ = std::make_unique<QMainWindow>();
        workers_ = std::make_unique<WorkerThreads>();
        writer_ = std::make_unique<StoreWriter>();
        round_ = std::make_unique<Round>();
        store_ = std::make_unique<CardStore>(
            paths().cards_file, paths().card_numbers_file, *writer_, CardStore::Deck());
        std::vector<StoreDamage> damaged;
        store_->begin_loading(*workers_);
        ASSERT_TRUE(store_->finish_loading(damaged, QDateTime::currentDateTime()));
        ASSERT_TRUE(damaged.empty());
        verify_ = std::make_unique<VerifyController>(
            *round_, *store_, dialogs, nullptr, *workers_, window_.get());
        board_ = verify_->make_board_label(window_.get());
        choose_game(GAME);
    }

    void choose_game(const QString& game) { round().select_game(game, songs_); }

    // Every song of the game chosen, none of them started: their titles are the titles played.
    void choose_all_songs()
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(round().take_next_song());
        ASSERT_EQ(round().played_song_titles(), (QSet<QString> { "Song A", "Song B", "Song C" }));
    }

    Round& round() const { return *round_; }
    CardStore& store() const { return *store_; }
    VerifyController& verify() const { return *verify_; }
    // The label a board made afresh from the store's cards of GAME would show now.
    QString fresh_board() const
    {
        const WinBoard fresh(std::make_shared<const BoardIndex>(*store().cards().find(GAME)),
            round().played_song_titles(), round().pattern());
        return board_label_text(fresh.counts());
    }
    QDialog* pop() const { return verify().pop(); }
    const WinnerCheck& check() const { return round().winner_check(); }
    QString board() const { return board_->text(); }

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

    ScriptedDialogs dialogs;

private:
    SongListPtr songs_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<WorkerThreads> workers_;
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<Round> round_;
    std::unique_ptr<CardStore> store_;
    std::unique_ptr<VerifyController> verify_;
    QLabel* board_ = nullptr;
};

TEST_F(CardCheckTest, CardNumberEntries)
{
    make_night();
    choose_all_songs();
    verify().show_bingo_popup();

    const QString winner = QStringLiteral("CARD #7 IS A SINGLE BINGO WINNER!");
    const QString no_win = QStringLiteral("Card found, but does not match current pattern.");
    const QString not_found = QStringLiteral("Card ID not found in library.");
    const struct
    {
        QString entry;
        const char* kind; // nullptr: no message box (a hint in the dialog for a text)
        QString title;
        QString text;
        std::optional<long long> cid;
    } cases[] = {
        { "7", "info", "BINGO!", winner, 7 },
        { "007", "info", "BINGO!", winner, 7 },
        { "  7  ", "info", "BINGO!", winner, 7 },
        { "\t0007\n", "info", "BINGO!", winner, 7 },
        // As the card prints it and people say it.
        { "#7", "info", "BINGO!", winner, 7 },
        { "CARD # 7", "info", "BINGO!", winner, 7 },
        { "card 7", "info", "BINGO!", winner, 7 },
        { "No. 12", "warning", "No Win", no_win, 12 },
        { "no12", "warning", "No Win", no_win, 12 },
        { " Card No. 012 ", "warning", "No Win", no_win, 12 },
        { "# 99", "error", "Error", not_found, std::nullopt },
        { "12", "warning", "No Win", no_win, 12 },
        { "012", "warning", "No Win", no_win, 12 },
        { "99", "error", "Error", not_found, std::nullopt },
        { "0", "error", "Error", not_found, std::nullopt },
        { "70", "error", "Error", not_found, std::nullopt },
        { "123456789012345678901234567890", "error", "Error", not_found, std::nullopt },
        { QString(999, QLatin1Char('7')), "error", "Error", not_found, std::nullopt },
        { "", nullptr, {}, {}, std::nullopt },
        { "   ", nullptr, {}, {}, std::nullopt },
        { "+7", nullptr, {}, {}, std::nullopt },
        { "-7", nullptr, {}, {}, std::nullopt },
        { "7.0", nullptr, {}, {}, std::nullopt },
        { "7a", nullptr, {}, {}, std::nullopt },
        { "seven", nullptr, {}, {}, std::nullopt },
        { "0 7", nullptr, {}, {}, std::nullopt },
        { "#", nullptr, {}, {}, std::nullopt },
        { "card", nullptr, {}, {}, std::nullopt },
        { "card 7 8", nullptr, {}, {}, std::nullopt },
        { "#-7", nullptr, {}, {}, std::nullopt },
        { QString(5000, QLatin1Char('x')), nullptr, {}, {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.left(40).toStdString());
        dialogs.shown.clear();
        // No grid on the guest screen before the entry; the card it showed last is kept.
        pop_button("btn_clear_tv_grid")->click();
        ASSERT_FALSE(check().active);
        const WinnerCheck before = check();
        verify_card(c.entry);
        // A text that holds no card number gets the hint in the dialog; a blank entry nothing.
        QLabel* hint = pop()->findChild<QLabel*>(QStringLiteral("lbl_card_hint"));
        ASSERT_TRUE(hint);
        const bool hinted = !c.kind && !c.entry.trimmed().isEmpty();
        EXPECT_EQ(hint->isVisible(), hinted);
        if (hinted) {
            EXPECT_EQ(hint->text(), QStringLiteral("Type the number printed on the card, e.g. 12"));
        }
        if (!c.kind) {
            EXPECT_TRUE(dialogs.shown.empty());
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].kind, c.kind);
            EXPECT_EQ(dialogs.shown[0].title, c.title);
            EXPECT_EQ(dialogs.shown[0].text, c.text);
        }
        EXPECT_EQ(check().active, c.cid.has_value());
        if (c.cid) {
            EXPECT_EQ(check().card_number, c.cid);
            EXPECT_EQ(check().titles, *c.cid == 7 ? card_seven() : card_twelve());
        } else {
            // No card shown: the check holds no other card than before.
            EXPECT_EQ(check().card_number, before.card_number);
            EXPECT_EQ(check().titles, before.titles);
        }
        EXPECT_TRUE(pop()); // the dialog stays open for the next claim
    }
}

// A game of thousands of cards, all of them at bingo, is indexed off the UI thread: the board is
// empty meanwhile, then shows the count; a claim checked meanwhile still gets its answer.
TEST_F(CardCheckTest, AGameOfManyCardsIsIndexedInTheBackground)
{
    QStringList card;
    for (int i = 1; i <= 25; ++i)
        card << QStringLiteral("Song %1").arg(i);
    card[0] = QString::fromLatin1(FREE_SPACE);
    card[1] = card[2] = card[3] = card[4] = card[0]; // row 0 free: every card at bingo
    GameCards many;
    for (int n = 1; n <= 6000; ++n)
        many.insert_or_assign(QString::number(n), StoredCard(card));
    make_night(many, 26);
    choose_game(GAME);
    EXPECT_TRUE(verify().board_building());
    EXPECT_EQ(board(), QString());
    const QStringList others = verify().cards_also_at_bingo(QStringLiteral("17"));
    EXPECT_EQ(others.size(), 5999);
    EXPECT_EQ(others.first(), QStringLiteral("1"));
    EXPECT_FALSE(others.contains(QStringLiteral("17")));
    EXPECT_FALSE(verify().board_building());

    choose_game(GAME);
    ASSERT_TRUE(wait_until([&] { return !verify().board_building(); }));
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 6000   ONE AWAY: 0"));
    verify().set_game_mode(GameMode::Double);
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 0   ONE AWAY: 0"));
}

// While a large game is being indexed the night goes on: songs start and phones' cards are
// issued. The board that comes of it counts them all, and a claim checked meanwhile waits for
// a board of every card, the one issued last among them. The game has 25 titles, so that every
// card issued holds them all and wins once all are played.
TEST_F(CardCheckTest, CardsIssuedAndSongsPlayedWhileAGameIsIndexedAllCount)
{
    GameCards many;
    for (int n = 100; n < 6100; ++n)
        many.insert_or_assign(QString::number(n), StoredCard(card_seven()));
    make_night(many, 25);
    QStringList titles { "Song A", "Song B", "Song C" };
    for (int i = 4; i <= 25; ++i)
        titles << QStringLiteral("Song %1").arg(i);
    const auto issue = [&](long long number) {
        FreshCardDraw draw(titles);
        store().record_card(draw, number, GAME);
        store().batch_issued(GAME);
    };

    choose_game(GAME);
    ASSERT_TRUE(verify().board_building());
    issue(7000);
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(round().take_next_song());
    const QStringList others = verify().cards_also_at_bingo(QStringLiteral("7"));
    EXPECT_EQ(others.size(), 6001); // the 6,000 copies of card 7 and card 7000
    EXPECT_TRUE(others.contains(QStringLiteral("7000")));
    EXPECT_FALSE(verify().board_building());
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 6002   ONE AWAY: 0"));

    // A burst of cards, each told while the board of those before it may still be in the making.
    for (long long n = 7001; n <= 7020; ++n) {
        issue(n);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(wait_until([&] { return !verify().board_building(); }));
    EXPECT_EQ(board(), QStringLiteral("AT BINGO: 6022   ONE AWAY: 0"));
    EXPECT_EQ(board(), fresh_board());
}

// The board of a large game is judged off the UI thread for whatever pattern the round plays:
// a built-in one or one the host drew, set while the cards are indexed and songs start. Its
// counts are those of every card judged afresh, then as the songs go on.
TEST_F(CardCheckTest, AGameOfManyCardsIsJudgedOffTheUiThreadForEveryPattern)
{
    QStringList titles { "Song A", "Song B", "Song C" };
    for (int i = 4; i <= 40; ++i)
        titles << QStringLiteral("Song %1").arg(i);
    std::mt19937 random(7);
    GameCards many;
    for (int n = 100; n < 6100; ++n) {
        QStringList card = titles;
        std::shuffle(card.begin(), card.end(), random);
        card = card.mid(0, 25);
        card[12] = QString::fromLatin1(FREE_SPACE);
        many.insert_or_assign(QString::number(n), StoredCard(card));
    }
    make_night(many, 40);
    std::vector<Pattern> patterns = builtin_patterns();
    patterns.push_back(drawn_pattern(
        QStringLiteral("BIG T"), 0x1F | (1u << 7) | (1u << 12) | (1u << 17) | (1u << 22)));
    patterns.push_back(drawn_pattern(QStringLiteral("Kite"),
        (1u << 2) | (1u << 6) | (1u << 8) | (1u << 12) | (1u << 16) | (1u << 18) | (1u << 22)));
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name.toStdString());
        round().set_pattern(single_bingo());
        choose_game(GAME);
        ASSERT_TRUE(verify().board_pending());
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(round().take_next_song());
        round().set_pattern(pattern);
        ASSERT_TRUE(wait_until([&] { return !verify().board_pending(); }));
        EXPECT_EQ(board(), fresh_board());
        const WinBoard fresh(std::make_shared<const BoardIndex>(*store().cards().find(GAME)),
            round().played_song_titles(), pattern);
        EXPECT_EQ(verify().cards_also_at_bingo(QString()), fresh.at_bingo_keys());
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(round().take_next_song());
            ASSERT_EQ(board(), fresh_board()) << "after song " << 13 + i;
        }
    }
}

// A phone's claim opens the dialog with its number entered, and "VERIFY CARD" checks that
// claim's own card: of the claim's game, whatever the entry would read as a typed number of the
// game chosen. Once the host edits the entry, the number typed is checked, of the game chosen.
TEST_F(CardCheckTest, APhonesClaimIsCheckedAsItsOwnCard)
{
    make_night();
    choose_all_songs();
    QSignalSpy verdicts(&verify(), &VerifyController::verdict_given);
    QSignalSpy grid_wanted(&verify(), &VerifyController::guest_screen_wanted);

    verify().open_claim(GAME, 7);
    ASSERT_TRUE(pop());
    EXPECT_EQ(verify().card_entry()->text(), QStringLiteral("7"));
    pop_button("btn_verify_card")->click();
    ASSERT_EQ(verdicts.size(), 1);
    EXPECT_EQ(verdicts[0][0].toString(), GAME);
    EXPECT_EQ(verdicts[0][1].toLongLong(), 7);
    EXPECT_TRUE(verdicts[0][2].toBool());
    EXPECT_EQ(verdicts[0][3].toString(), QStringLiteral("CARD #7 IS A SINGLE BINGO WINNER!"));
    EXPECT_EQ(check().card_number, 7);
    EXPECT_EQ(grid_wanted.size(), 1);

    // A claim of another game than the one chosen is its own game's card: card 3 of the quiz,
    // which the game chosen does not hold.
    verify().open_claim(QUIZ, 3);
    pop_button("btn_verify_card")->click();
    ASSERT_EQ(verdicts.size(), 2);
    EXPECT_EQ(verdicts[1][0].toString(), QUIZ);
    EXPECT_EQ(verdicts[1][1].toLongLong(), 3);
    EXPECT_FALSE(verdicts[1][2].toBool());
    EXPECT_EQ(check().titles, card_twelve());

    // The host types over the claim's number: the number typed, of the game chosen.
    verify().open_claim(QUIZ, 3);
    QTest::keyClicks(verify().card_entry(), QStringLiteral("2"));
    EXPECT_EQ(verify().card_entry()->text(), QStringLiteral("32"));
    dialogs.shown.clear();
    pop_button("btn_verify_card")->click();
    EXPECT_EQ(verdicts.size(), 2);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Card ID not found in library."));
    verify().card_entry()->clear();
    QTest::keyClicks(verify().card_entry(), QStringLiteral("12"));
    pop_button("btn_verify_card")->click();
    ASSERT_EQ(verdicts.size(), 3);
    EXPECT_EQ(verdicts[2][0].toString(), GAME);
    EXPECT_EQ(verdicts[2][1].toLongLong(), 12);
}

// The check itself, as both the dialog and a claim call it: a card of the store judged and told,
// a number no card of that game has told as not found, the grid left as it was.
TEST_F(CardCheckTest, TheCheckOfACardJudgesItsGamesCardOrSaysItIsNotFound)
{
    make_night();
    choose_all_songs();
    QSignalSpy verdicts(&verify(), &VerifyController::verdict_given);
    const struct
    {
        QString game;
        long long number;
        const char* title;
        std::optional<long long> shown;
    } cases[] = {
        { GAME, 7, "BINGO!", 7 },
        { GAME, 12, "No Win", 12 },
        { QUIZ, 3, "No Win", 3 },
        { QUIZ, 7, "Error", std::nullopt },
        { GAME, 3, "Error", std::nullopt },
        { QString(), 7, "Error", std::nullopt },
        { QStringLiteral("No Such Game"), 7, "Error", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game.toStdString() + " #" + std::to_string(c.number));
        dialogs.shown.clear();
        const int before = static_cast<int>(verdicts.size());
        const WinnerCheck earlier = check();
        verify().verify_claim(c.game, c.number);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, QLatin1String(c.title));
        EXPECT_EQ(verdicts.size(), before + (c.shown ? 1 : 0));
        EXPECT_EQ(check().card_number, c.shown ? c.shown : earlier.card_number);
    }
}

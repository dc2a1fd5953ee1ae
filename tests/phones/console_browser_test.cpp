// The phone page in Debian's headless chromium against the whole console: the real application
// with its control window, a game imported from a folder of real tagged songs (hostile titles
// among them), cards printed by the print batch, songs played and revealed on the guest screen,
// claims judged by the verification dialog. phone_browser.py drives the browser and asks this
// program for the console's part, one JSON line each way, as it asks the stand-in console of
// phone_browser_driver.cpp. The server listens on the loopback address only.
#include "cards/card_store.h"
#include "guest/ui/guest_window.h"
#include "phones/ui/phones_controller.h"
#include "round/history_entry.h"
#include "tests/phones/browser_script.h"
#include "tests/support/app_fixture.h"
#include "tests/support/tagged_song.h"
#include "verify/ui/pattern_dialogs.h"
#include "verify/ui/pattern_grid.h"
#include "verify/ui/patterns_controller.h"
#include "verify/ui/verify_controller.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString HOSTILE_GAME = QStringLiteral("Hostile");
const QString SECOND_GAME = QStringLiteral("Pub Night");
constexpr int WAIT_MS = 30000;

// 25 songs, so every card holds every title: two that are markup, and one that is the centre's
// own words.
QStringList hostile_titles()
{
    return { QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("<script>window.pwned=1</script>"), QStringLiteral("FREE SPACE"),
        QStringLiteral("Ay Yüzlüm"), QStringLiteral("月亮代表我的心"),
        QStringLiteral("Группа крови (Кино)"), QStringLiteral("Bohemian Rhapsody"),
        QStringLiteral("Don't Stop Me Now"), QStringLiteral("Sweet Caroline"),
        QStringLiteral("September"), QStringLiteral("Dancing Queen"),
        QStringLiteral("Mr. Brightside"), QStringLiteral("Livin' on a Prayer"),
        QStringLiteral("Valerie"), QStringLiteral("Hey Ya!"), QStringLiteral("Take On Me"),
        QStringLiteral("Wonderwall"), QStringLiteral("Africa"), QStringLiteral("Uptown Funk"),
        QStringLiteral("Shake It Off"), QStringLiteral("Titanium"), QStringLiteral("Despacito"),
        QStringLiteral("Zombie"), QStringLiteral("Toxic"), QStringLiteral("Waterloo") };
}

class ConsoleBrowser : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        make_folder(HOSTILE_GAME, hostile_titles());
        QStringList tunes;
        for (int n = 1; n <= 25; ++n)
            tunes << QStringLiteral("Pub Tune %1").arg(n, 2, 10, QLatin1Char('0'));
        make_folder(SECOND_GAME, tunes);

        make_app();
        app->setup_ui();
        ASSERT_TRUE(settle());
        set(&Settings::start_offset, QStringLiteral("0"));
        set(&Settings::reveal_time, QStringLiteral("0"));
        import(SECOND_GAME);
        import(HOSTILE_GAME);
        // Songs are queued in list order, so the reveals come in a known order.
        round().set_play_order(in_list_order);
        library().select_game(HOSTILE_GAME);
        ASSERT_EQ(round().game(), HOSTILE_GAME);

        // Two printed cards first: printed cards and phones share one numbering.
        cards().set_document_opener([](const QString&) { return true; });
        dialogs.integers.push_back(2);
        cards().generate_cards();
        ASSERT_TRUE(wait_until([&] { return !cards().printing(); }, WAIT_MS));
        ASSERT_TRUE(settle());

        // The guest screen shows the reveals, and the join code once phones are on.
        guest().open_second_screen();
        ASSERT_TRUE(wait_until([&] { return guest().is_open(); }, WAIT_MS));
        app->phones().listen_on(QStringLiteral("127.0.0.1"), { 0 });
        button("btn_phones")->click();
        ASSERT_TRUE(app->phones().is_on());
    }

    // A folder of copies of the committed song, each tagged with one of `titles`, imported as
    // the host imports one: ADD NEW GAME, the folder, the game's name.
    void make_folder(const QString& name, const QStringList& titles)
    {
        const QString folder = home() + QStringLiteral("/music/") + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < titles.size(); ++i) {
            ASSERT_TRUE(tagged_copy(QStringLiteral(TUNELOT_FIXTURES "/e2e/song.mp3"),
                QStringLiteral("%1/%2.mp3").arg(folder).arg(i + 1, 2, 10, QLatin1Char('0')),
                titles[i]));
        }
    }
    void import(const QString& name)
    {
        dialogs.folders.push_back(home() + QStringLiteral("/music/") + name);
        dialogs.texts.push_back(name);
        library().add_new_game();
        ASSERT_TRUE(wait_until(
            [&] { return !library().importing() && library().games().find(name); }, WAIT_MS));
        ASSERT_TRUE(settle());
    }

    // Plays the next songs, as NEXT SONG does, until `title` is on the guest screen's list; each
    // song is revealed at once. False when the round ran out first.
    bool reveal(const QString& title);
    bool judge(long long number);
    QJsonObject cards_of_game();
    QJsonObject answer(const QJsonObject& request);
    bool draw(const QString& name, const QJsonArray& cells);
    QJsonArray play_stages();
    bool run_scenario(const QString& scenario);

    std::vector<std::string> failures_;
};

bool ConsoleBrowser::reveal(const QString& title)
{
    const auto shown = [&] {
        for (const HistoryEntry& entry : round().played_history()) {
            if (entry.title == title)
                return true;
        }
        return false;
    };
    for (int songs = 0; !shown() && songs < 25; ++songs) {
        const long long before = round().song_counter();
        playback().play_next_song();
        if (round().song_counter() == before)
            return false;
        if (!wait_until([&] { return round().song_revealed() && !round().held(); }, WAIT_MS))
            return false;
    }
    return shown();
}

// The host's check of a claimed card: the dialog opened with its number, VERIFY CARD, and the
// dialog closed to go on with the round.
bool ConsoleBrowser::judge(long long number)
{
    verify().open_claim(round().game(), number);
    if (!verify().pop())
        return false;
    verify().process_popup_verify();
    verify().close_dialog_and_continue(std::nullopt);
    return wait_until([&] { return !verify().pop() || !verify().pop()->isVisible(); }, WAIT_MS);
}

QJsonObject ConsoleBrowser::cards_of_game()
{
    settle();
    const CardDatabase db = load_cards_file(paths().cards_file);
    QJsonObject cards;
    if (const GameCards* game = db.find(round().game())) {
        for (const auto& [number, card] : *game)
            cards.insert(number, QJsonArray::fromStringList(card.titles));
    }
    return cards;
}

QJsonObject ConsoleBrowser::answer(const QJsonObject& request)
{
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    QJsonObject reply { { QStringLiteral("ok"), true } };
    phones::PhonesController& phones = app->phones();
    bool ok = true;
    if (cmd == QStringLiteral("url")) {
        reply.insert(QStringLiteral("url"), phones.join_url());
    } else if (cmd == QStringLiteral("cards")) {
        reply.insert(QStringLiteral("game"), round().game());
        reply.insert(QStringLiteral("cards"), cards_of_game());
    } else if (cmd == QStringLiteral("reveal")) {
        ok = reveal(request.value(QStringLiteral("title")).toString());
    } else if (cmd == QStringLiteral("queue")) {
        // The titles still to be played, in the order NEXT SONG plays them.
        QJsonArray titles;
        for (const int position : round().play_queue())
            titles.append((*round().songs())[size_t(position)].title);
        reply.insert(QStringLiteral("titles"), titles);
    } else if (cmd == QStringLiteral("reveal_card")) {
        const CardRecord* card = card_store().find_card(
            round().game(), request.value(QStringLiteral("number")).toInteger());
        ok = card != nullptr;
        for (int i = 0; ok && i < card->size(); ++i)
            ok = reveal((*card)[i]);
    } else if (cmd == QStringLiteral("wait_claim")) {
        ok = wait_until([&] { return !phones.claims().isEmpty(); }, WAIT_MS);
        if (ok) {
            reply.insert(QStringLiteral("number"), phones.claims().front().number);
            reply.insert(QStringLiteral("text"), phones.claims().front().text());
        }
    } else if (cmd == QStringLiteral("claims")) {
        QJsonArray list;
        for (const phones::PhoneClaim& claim : phones.claims())
            list.append(claim.number);
        reply.insert(QStringLiteral("numbers"), list);
    } else if (cmd == QStringLiteral("judge")) {
        ok = judge(request.value(QStringLiteral("number")).toInteger());
    } else if (cmd == QStringLiteral("game")) {
        library().select_game(request.value(QStringLiteral("name")).toString());
        ok = round().game() == request.value(QStringLiteral("name")).toString();
    } else if (cmd == QStringLiteral("song_order")) {
        QJsonArray titles;
        for (const int position : round().play_queue())
            titles.append((*round().songs())[size_t(position)].title);
        reply.insert(QStringLiteral("titles"), titles);
    } else if (cmd == QStringLiteral("draw")) {
        ok = draw(request.value(QStringLiteral("name")).toString(),
            request.value(QStringLiteral("cells")).toArray());
    } else if (cmd == QStringLiteral("stages")) {
        reply.insert(QStringLiteral("masks"), play_stages());
    } else if (cmd == QStringLiteral("next_stage")) {
        verify().show_bingo_popup();
        QPushButton* next = verify().pop()
            ? verify().pop()->findChild<QPushButton*>(QStringLiteral("btn_next_stage"))
            : nullptr;
        ok = next != nullptr;
        if (next)
            next->click();
    } else if (cmd == QStringLiteral("fail")) {
        failures_.push_back(request.value(QStringLiteral("message")).toString().toStdString());
    } else {
        ok = false;
    }
    reply.insert(QStringLiteral("ok"), ok);
    return reply;
}

// The host's own pattern drawn in "YOUR PATTERNS" by clicking its cells, named, kept and played.
bool ConsoleBrowser::draw(const QString& name, const QJsonArray& cells)
{
    button("btn_own_patterns")->click();
    auto* dialog = dynamic_cast<OwnPatternsDialog*>(app->patterns().patterns_dialog());
    if (!dialog)
        return false;
    for (const QJsonValue& cell : cells)
        QTest::mouseClick(
            dialog->grid(), Qt::LeftButton, {}, dialog->grid()->cell_centre(cell.toInt()));
    QTest::keyClicks(dialog->name_entry(), name);
    dialog->findChild<QPushButton*>(QStringLiteral("btn_save_pattern"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("btn_play_pattern"))->click();
    dialog->close();
    return round().pattern().name == name;
}

// Two stages listed in "STAGES": FOUR CORNERS for a drink, then a T of the host's for pizza.
// Gives the two patterns' cells.
QJsonArray ConsoleBrowser::play_stages()
{
    const CellMask tee = 0x1F | (1u << 7) | (1u << 12) | (1u << 17) | (1u << 22);
    app->patterns().keep_pattern(QStringLiteral("Big T"), tee);
    button("btn_stages")->click();
    auto* dialog = dynamic_cast<StagesDialog*>(app->patterns().stages_dialog());
    if (!dialog)
        return {};
    dialog->findChild<QPushButton*>(QStringLiteral("btn_add_stage"))->click();
    const QStringList names { "FOUR CORNERS", "Big T" };
    const QStringList prizes { "a drink", "pizza" };
    for (int row = 0; row < 2; ++row) {
        dialog->pattern_at(row)->setCurrentIndex(dialog->pattern_at(row)->findText(names[row]));
        QTest::keyClicks(dialog->prize_at(row), prizes[row]);
    }
    dialog->findChild<QPushButton*>(QStringLiteral("btn_play_stages"))->click();
    return QJsonArray { qint64(0x1100011), qint64(tee) };
}

bool ConsoleBrowser::run_scenario(const QString& scenario)
{
    const bool passed = phones::testing::run_browser_script(
        scenario, [this](const QJsonObject& request) { return answer(request); });
    for (const std::string& failure : failures_)
        ADD_FAILURE() << failure;
    return passed && failures_.empty();
}

} // namespace

TEST_F(ConsoleBrowser, APhoneJoinsAndShowsItsCardOfTheCardsFileAndKeepsItsMarks)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("join")));
    EXPECT_TRUE(run_scenario(QStringLiteral("reload")));
}

TEST_F(ConsoleBrowser, SongsRevealedOnTheConsoleAppearOnThePhoneAsText)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("reveal")));
    EXPECT_TRUE(run_scenario(QStringLiteral("hostile")));
}

TEST_F(ConsoleBrowser, BingoOpensTheCheckOnTheConsoleAndItsVerdictsReachThatPhone)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("claim")));
}

// The round's stages on a phone: the stage's pattern with its picture and its prize, and what
// comes next; the console's NEXT STAGE moves the phone on.
TEST_F(ConsoleBrowser, APhoneShowsTheStagesPatternPictureAndPrize)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("stages")));
}

// A pattern the host drew: the phone marks the card that fills it, and the console judges the
// claim by it.
TEST_F(ConsoleBrowser, ADrawnPatternsClaimIsJudgedRightOnTheConsole)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("drawn_claim")));
}

TEST_F(ConsoleBrowser, ASecondProfileCannotOpenNorClaimTheFirstCard)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("second_profile")));
}

TEST_F(ConsoleBrowser, AnotherGameOnTheConsoleEndsTheCardAndOffersOneOfTheNewGame)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("new_game")));
}

// The join code on the TV: read back from the guest window's own frame, it is the address the
// console shows; turned off, it leaves the frame.
TEST_F(ConsoleBrowser, TheGuestScreensJoinCodeReadsAsTheJoinAddress)
{
    const QString url = app->phones().join_url();
    ASSERT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:")));
    GuestWindow* tv = guest().second_window();
    ASSERT_TRUE(tv);
    tv->resize(1280, 720);
    guest().update_tv_frame();
    const QString picture = home() + QStringLiteral("/tv.png");
    std::optional<QString> read;
    ASSERT_TRUE(wait_until(
        [&] {
            guest().update_tv_frame();
            read = phones::testing::read_qr(tv->canvas()->grab().toImage(), picture);
            return read.has_value();
        },
        WAIT_MS));
    EXPECT_EQ(*read, url);

    button("btn_phones")->click();
    ASSERT_FALSE(app->phones().is_on());
    guest().update_tv_frame();
    const std::optional<QString> after
        = phones::testing::read_qr(tv->canvas()->grab().toImage(), picture);
    EXPECT_NE(after, std::optional<QString>(url));
}

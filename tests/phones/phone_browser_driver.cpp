// The browser tests: Debian's headless chromium opens the phone page, driven by
// phone_browser.py through chromium-driver and selenium. This program plays the console: it
// turns phones on (loopback only), then runs the script as a child process and answers its
// requests, one JSON line each way: {"cmd": "reveal", "title": …} → {"ok": true, …}. Pointing
// the same script at the real console needs only another answerer of these requests.
#include "cards/card_store.h"
#include "common/lanczos.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"
#include "tests/phones/browser_script.h"
#include "tests/phones/phone_fixture.h"

#include <QPainter>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace tunelot;
using namespace tunelot::phones;
using namespace tunelot::phones::testing;

namespace {

// A tag for a title: shown as these characters, never run.
const QString HOSTILE_TITLE = QStringLiteral("<img src=x onerror=alert(1)>");
const QString HOSTILE_SCRIPT = QStringLiteral("<script>window.pwned=1</script>");

// The titles of a night in a hall, in several scripts, long words and short.
QStringList hall_titles()
{
    return { QStringLiteral("Ay Yüzlüm"), QStringLiteral("月亮代表我的心"),
        QStringLiteral("Группа крови (Кино)"), QStringLiteral("Bohemian Rhapsody"),
        QStringLiteral("Don't Stop Me Now"), QStringLiteral("Sweet Caroline"),
        QStringLiteral("September"), QStringLiteral("Dancing Queen"),
        QStringLiteral("Mr. Brightside"), QStringLiteral("Livin' on a Prayer"),
        QStringLiteral("I Wanna Dance with Somebody"), QStringLiteral("Valerie"),
        QStringLiteral("Hey Ya!"), QStringLiteral("Take On Me"), QStringLiteral("Wonderwall"),
        QStringLiteral("Africa"), QStringLiteral("Uptown Funk"), QStringLiteral("Shake It Off"),
        QStringLiteral("Titanium"), QStringLiteral("Rolling in the Deep"),
        QStringLiteral("Despacito"), QStringLiteral("Gangnam Style"), QStringLiteral("Zombie"),
        QStringLiteral("Toxic"), QStringLiteral("Waterloo") };
}

class PhoneBrowser : public PhonesFixture
{
protected:
    void SetUp() override
    {
        start(limits_, hall_titles(), ports_);
        // 25 songs: every card holds every title.
        console_->add_game(QStringLiteral("Hall Hits"), 25, hall_titles());
        // And with the hostile ones and "FREE SPACE" among them.
        console_->add_game(QStringLiteral("Hostile"), 25,
            { HOSTILE_TITLE, HOSTILE_SCRIPT, QStringLiteral("FREE SPACE") });
        console_->choose_game(QStringLiteral("Hostile"));
        console_->print_cards(2); // printed cards and phones share one numbering
        settle();
    }

    // Runs the script's scenario to its end; true when it passed.
    bool run_scenario(const QString& scenario, const QStringList& extra = {});

    QJsonObject answer(const QJsonObject& request);
    QJsonObject cards_of_game();

    std::vector<std::string> failures_;
    PhoneLimits limits_;
    QList<quint16> ports_ = { 0 };
};

// Phones turned off and on again, on the port the pages know: one below the system's range of
// ports for outgoing connections, so that no other socket takes it while phones are off (as
// the console's own ports are). A game that takes one phone card, the first phone's.
class PhoneBrowserOffAndOn : public PhoneBrowser
{
protected:
    PhoneBrowserOffAndOn()
    {
        limits_.cards_per_game = 1;
        ports_ = unlikely_ports();
    }
};

QJsonObject PhoneBrowser::cards_of_game()
{
    settle();
    const CardDatabase db = load_cards_file(console_->cards_path());
    QJsonObject cards;
    if (const GameCards* game = db.find(console_->game())) {
        for (const auto& [number, card] : *game)
            cards.insert(number, QJsonArray::fromStringList(card.titles));
    }
    return cards;
}

QJsonObject PhoneBrowser::answer(const QJsonObject& request)
{
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    QJsonObject reply { { QStringLiteral("ok"), true } };
    PhonesController& phones = console_->phones();
    if (cmd == QStringLiteral("url")) {
        reply.insert(QStringLiteral("url"), phones.join_url());
    } else if (cmd == QStringLiteral("cards")) {
        reply.insert(QStringLiteral("game"), console_->game());
        reply.insert(QStringLiteral("cards"), cards_of_game());
    } else if (cmd == QStringLiteral("reveal")) {
        console_->reveal(request.value(QStringLiteral("title")).toString());
    } else if (cmd == QStringLiteral("queue")) {
        // No song is played here: a title is revealed the moment it is asked for.
        reply.insert(QStringLiteral("titles"), QJsonArray());
    } else if (cmd == QStringLiteral("reveal_card")) {
        console_->reveal_card(request.value(QStringLiteral("number")).toInteger());
    } else if (cmd == QStringLiteral("wait_claim")) {
        // The console's list: waits (bounded) for a claim to be in it.
        const bool came
            = wait_until([&] { return !phones.claims().isEmpty(); }, std::chrono::seconds(30));
        reply.insert(QStringLiteral("ok"), came);
        if (came) {
            reply.insert(QStringLiteral("number"), phones.claims().front().number);
            reply.insert(QStringLiteral("text"), phones.claims().front().text());
            reply.insert(QStringLiteral("count"), static_cast<int>(phones.claims().size()));
        }
    } else if (cmd == QStringLiteral("claims")) {
        QJsonArray list;
        for (const PhoneClaim& claim : phones.claims())
            list.append(claim.number);
        reply.insert(QStringLiteral("numbers"), list);
    } else if (cmd == QStringLiteral("judge")) {
        reply.insert(QStringLiteral("ok"),
            console_->judge(request.value(QStringLiteral("number")).toInteger()));
    } else if (cmd == QStringLiteral("game")) {
        console_->choose_game(request.value(QStringLiteral("name")).toString());
    } else if (cmd == QStringLiteral("phones_off")) {
        phones.set_on(false);
    } else if (cmd == QStringLiteral("phones_on")) {
        // On the port the pages know.
        phones.listen_on(QStringLiteral("127.0.0.1"), { port_ });
        QString why;
        const QMetaObject::Connection told = QObject::connect(
            &phones, &PhonesController::failed, [&why](const QString& message) { why = message; });
        reply.insert(QStringLiteral("ok"), phones.set_on(true) && phones.port() == port_);
        reply.insert(QStringLiteral("error"), why);
        QObject::disconnect(told);
    } else if (cmd == QStringLiteral("fail")) {
        failures_.push_back(request.value(QStringLiteral("message")).toString().toStdString());
    } else {
        reply.insert(QStringLiteral("ok"), false);
    }
    return reply;
}

bool PhoneBrowser::run_scenario(const QString& scenario, const QStringList& extra)
{
    const bool passed = run_browser_script(
        scenario, [this](const QJsonObject& request) { return answer(request); }, extra);
    for (const std::string& failure : failures_)
        ADD_FAILURE() << failure;
    return passed && failures_.empty();
}

} // namespace

TEST_F(PhoneBrowser, APhoneJoinsAndShowsTheCardOfTheCardsFile)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("join")));
}

TEST_F(PhoneBrowser, MarksSurviveAReload)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("reload")));
}

TEST_F(PhoneBrowser, ARevealedSongAppearsOnThePhone)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("reveal")));
}

TEST_F(PhoneBrowser, BingoReachesTheConsoleAndTheVerdictThatPhone)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("claim")));
}

TEST_F(PhoneBrowser, ASecondProfileCannotOpenNorClaimTheFirstCard)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("second_profile")));
}

TEST_F(PhoneBrowser, AHostileTitleShowsAsTextAndRunsNoScript)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("hostile")));
}

TEST_F(PhoneBrowser, ANewGameEndsTheCardAndOffersANewOne)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("new_game")));
}

TEST_F(PhoneBrowser, TheWholeCardAndBingoShowOnASmallPhoneAndOnItsSide)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("layout")));
}

TEST_F(PhoneBrowserOffAndOn, AnOpenPageComesBackAfterPhonesOffAndOnWithItsClaim)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("phones_off_and_on")));
}

// The picture in docs/: tools/screenshot_phone.sh runs it with the folder to write to.
TEST_F(PhoneBrowser, DISABLED_Screenshot)
{
    const QByteArray folder = qgetenv("TUNELOT_SCREENSHOT_DIR");
    ASSERT_FALSE(folder.isEmpty());
    console_->choose_game(QString::fromLatin1(GAME));
    EXPECT_TRUE(run_scenario(QStringLiteral("screenshot"), { QString::fromLocal8Bit(folder) }));

    // The TV at 1280 x 720 with the join code where the QR picture goes.
    GuestState state;
    state.width = 1280;
    state.height = 720;
    state.current_game_mode = console_->pattern();
    state.played_history = { HistoryEntry { 3, QStringLiteral("Sweet Caroline") },
        HistoryEntry { 2, QStringLiteral("Waterloo") },
        HistoryEntry { 1, QStringLiteral("Ay Yüzlüm") } };
    state.scroll_y = 260;
    state.song_revealed = true;
    state.current_song = QStringLiteral("Sweet Caroline");
    state.background = lanczos_scaled(
        QImage(QStringLiteral(TUNELOT_SOURCE_DIR "/resources/tv_background.jpg")), 1280, 720);
    const QString url = console_->phones().join_url();
    state.join_qr = console_->phones().join_qr();
    state.join_text = url.mid(7).chopped(1);
    FrameComposer composer;
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter painter(&frame);
    FramePainter().paint_frame(
        painter, composer.compose_content(state), composer.compose_static(state), frame.rect());
    painter.end();
    EXPECT_TRUE(
        frame.save(QString::fromLocal8Bit(folder) + QStringLiteral("/guest_screen_phones.png")));
}

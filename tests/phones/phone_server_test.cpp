// The phones with the console's part: a join issues a card exactly as a printed one, a secret
// gives it back, the round reaches every phone, a claim reaches the console and its verdict
// that phone alone, and nothing survives a master reset.
#include "cards/card_store.h"
#include "common/brand.h"
#include "phones/phone_secret.h"
#include "tests/phones/phone_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace tunelot;
using namespace tunelot::phones;
using namespace tunelot::phones::testing;

namespace {

class PhonesWithConsole : public PhonesFixture
{ };

std::vector<std::string> utf8(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

TEST_F(PhonesWithConsole, AJoinIssuesTheNextCardSavedAsAPrintedOne)
{
    start();
    console_->print_cards(3);
    settle();
    Phone phone = join_phone();
    ASSERT_FALSE(phone.card.secret.empty());
    EXPECT_EQ(phone.card.number, 4); // after every card issued, printed or not
    EXPECT_EQ(phone.card.game, GAME);
    settle();

    // In the cards file as a printed card, where "VERIFY CARD" finds it.
    const CardDatabase db = load_cards_file(console_->cards_path());
    const CardRecord* stored = find_card(db, QString::fromLatin1(GAME), QStringLiteral("4"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(utf8(*stored), phone.card.titles);
    EXPECT_EQ(db.find(QString::fromLatin1(GAME))->size(), 4u);

    // The phone cards file holds the secret's hash, never the secret.
    const QByteArray phones_file = file_bytes(phone_cards_path());
    EXPECT_TRUE(phones_file.contains(QByteArray::fromStdString(secret_hash(phone.card.secret))));
    EXPECT_FALSE(phones_file.contains(QByteArray::fromStdString(phone.card.secret)));
    EXPECT_FALSE(
        file_bytes(console_->cards_path()).contains(QByteArray::fromStdString(phone.card.secret)));
}

TEST_F(PhonesWithConsole, TheSecretGivesTheSameCardBackWithTheRoundAsItStands)
{
    start();
    Phone phone = join_phone();
    ASSERT_TRUE(phone.ws && phone.ws->open());
    console_->reveal(QStringLiteral("Pub Night song 3"));
    console_->reveal(QStringLiteral("Pub Night song 9"));
    console_->set_pattern(QString::fromLatin1(MODE_DOUBLE));

    // A reload: a new connection with the same secret.
    WsClient again(port_);
    ASSERT_TRUE(again.send(HelloMessage { phone.card.secret }));
    const std::optional<CardMessage> card = again.wait_for<CardMessage>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->number, phone.card.number);
    EXPECT_EQ(card->titles, phone.card.titles);
    EXPECT_TRUE(card->secret.empty()); // told once, at the join
    const std::optional<StateMessage> state = again.wait_for<StateMessage>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->game, GAME);
    EXPECT_EQ(state->pattern, MODE_DOUBLE);
    EXPECT_EQ(
        state->revealed, (std::vector<std::string> { "Pub Night song 9", "Pub Night song 3" }));

    // The older connection is told it was replaced, and closed.
    EXPECT_TRUE(phone.ws->wait_for<ReplacedMessage>());
    EXPECT_EQ(phone.ws->wait_closed(), 4001);
}

TEST_F(PhonesWithConsole, TheRoundReachesEveryPhone)
{
    start();
    std::vector<Phone> phones;
    for (int i = 0; i < 3; ++i) {
        phones.push_back(join_phone("127.0.0." + std::to_string(10 + i)));
        ASSERT_TRUE(phones.back().ws->wait_for<StateMessage>());
    }
    console_->reveal(QStringLiteral("Pub Night song 5"));
    console_->set_pattern(QString::fromLatin1(MODE_BLACKOUT));
    console_->stop();
    for (Phone& p : phones) {
        const auto revealed = p.ws->wait_for<RevealedMessage>();
        ASSERT_TRUE(revealed);
        EXPECT_EQ(revealed->title, "Pub Night song 5");
        const auto pattern = p.ws->wait_for<PatternMessage>();
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->pattern, MODE_BLACKOUT);
        EXPECT_TRUE(p.ws->wait_for<StoppedMessage>());
    }

    // Another game: the old cards end, a reconnecting phone is told so, and its claims are refused.
    console_->choose_game(QStringLiteral("Second Game"));
    const auto game = phones[0].ws->wait_for<GameMessage>();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->game, "Second Game");
    phones[0].ws->send(ClaimMessage {});
    const auto refused = phones[0].ws->wait_for<RefusedMessage>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, REFUSED_NO_CARD);
    WsClient later(port_);
    later.send(HelloMessage { phones[1].card.secret });
    const auto ended = later.wait_for<CardEndedMessage>();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->game, "Second Game");
    // The new game's card numbers start at its own 1.
    Phone fresh = join_phone("127.0.0.20");
    EXPECT_EQ(fresh.card.number, 1);
    EXPECT_EQ(fresh.card.game, "Second Game");
}

TEST_F(PhonesWithConsole, AClaimReachesTheConsoleOnceAndItsVerdictOnlyThatPhone)
{
    start();
    PhonesController& phones = console_->phones();
    QSignalSpy claims(&phones, &PhonesController::claim_received);
    Phone a = join_phone("127.0.0.10");
    Phone b = join_phone("127.0.0.11");
    ASSERT_TRUE(a.ws->wait_for<StateMessage>());
    ASSERT_TRUE(b.ws->wait_for<StateMessage>());
    for (int i = 0; i < 3; ++i)
        a.ws->send(ClaimMessage {});
    // Three acknowledgements: all three claims were taken before the last was answered.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(a.ws->wait_for<ClaimWaitingMessage>());
    ASSERT_TRUE(wait_until([&] { return claims.size() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(claims.size(), 1);
    EXPECT_EQ(claims[0][0].toString(), GAME);
    EXPECT_EQ(claims[0][1].toLongLong(), a.card.number);
    ASSERT_EQ(phones.claims().size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^CLAIM #%1  \\d\\d:\\d\\d:\\d\\d$").arg(a.card.number))
            .match(phones.claims()[0].text())
            .hasMatch())
        << phones.claims()[0].text().toStdString();

    // Nothing played: no win, in the dialog's words.
    ASSERT_TRUE(console_->judge(a.card.number));
    auto verdict = a.ws->wait_for<VerdictMessage>();
    ASSERT_TRUE(verdict);
    EXPECT_FALSE(verdict->win);
    EXPECT_EQ(verdict->title, "No Win");
    EXPECT_EQ(verdict->text, "Card found, but does not match current pattern.");
    EXPECT_TRUE(phones.claims().isEmpty());

    // Its titles played: a win. The other phone hears only the reveals.
    console_->reveal_card(a.card.number);
    a.ws->send(ClaimMessage {});
    ASSERT_TRUE(wait_until([&] { return claims.size() == 2; }));
    ASSERT_TRUE(console_->judge(a.card.number));
    verdict = a.ws->wait_for<VerdictMessage>();
    ASSERT_TRUE(verdict);
    EXPECT_TRUE(verdict->win);
    EXPECT_EQ(verdict->title, "BINGO! VALID WIN");
    EXPECT_EQ(
        verdict->text, "CARD #" + std::to_string(a.card.number) + " IS A SINGLE BINGO WINNER!");
    // The host checks b's number by hand (its guest called out, or read it wrong): b never
    // claimed, so its phone is told nothing.
    ASSERT_TRUE(console_->judge(b.card.number));
    console_->reveal(QStringLiteral("last"));
    for (;;) {
        std::optional<std::string> text = b.ws->receive();
        ASSERT_TRUE(text);
        const auto m = decode_console_message(*text);
        ASSERT_TRUE(m);
        ASSERT_FALSE(std::holds_alternative<VerdictMessage>(*m));
        if (std::holds_alternative<RevealedMessage>(*m)
            && std::get<RevealedMessage>(*m).title == "last")
            break;
    }
}

TEST_F(PhonesWithConsole, ACardIsReachedOnlyThroughItsSecret)
{
    start();
    QSignalSpy claims(&console_->phones(), &PhonesController::claim_received);
    Phone a = join_phone("127.0.0.10");
    ASSERT_TRUE(a.ws->wait_for<StateMessage>());

    // A forged secret, and one a single digit off the real one.
    std::string near = a.card.secret;
    near.back() = near.back() == '0' ? '1' : '0';
    for (const std::string& forged : { new_secret(), near, secret_hash(a.card.secret) }) {
        WsClient other(port_, "127.0.0.11");
        other.send(HelloMessage { forged });
        EXPECT_TRUE(other.wait_for<UnknownCardMessage>());
        // A claim without a card of its own, even naming a's number, is refused.
        other.send(R"({"type": "claim", "number": )" + std::to_string(a.card.number) + "}");
        const auto refused = other.wait_for<RefusedMessage>();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->reason, REFUSED_NO_CARD);
    }
    // No page lists cards, nor opens one by its number.
    for (const char* target :
        { "/cards", "/card/1", "/join?number=1", "/api/cards", "/ws?card=1" }) {
        const HttpReply reply = fetch(port_, http_request("GET", target), "127.0.0.12");
        EXPECT_NE(reply.status, 200) << target;
        EXPECT_EQ(reply.body.find(a.card.titles[0]), std::string::npos) << target;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(claims.size(), 0);
}

TEST_F(PhonesWithConsole, CardsAndSecretsOutliveTheServerAndTheProgram)
{
    start();
    Phone a = join_phone();
    ASSERT_TRUE(a.ws->wait_for<StateMessage>());
    console_->reveal(QStringLiteral("Pub Night song 1"));

    // Off: the phone is told, then closed as going away.
    console_->phones().set_on(false);
    EXPECT_TRUE(a.ws->wait_for<PhonesOffMessage>());
    EXPECT_EQ(a.ws->wait_closed(), 1001);

    // A new run of the console over the same data folder.
    settle();
    console_.reset();
    PhonesSetup setup;
    setup.bind_address = QStringLiteral("127.0.0.1");
    setup.ports = { 0 };
    console_ = std::make_unique<PhoneConsole>(data_folder(), setup);
    console_->add_game(QString::fromLatin1(GAME), 40);
    console_->choose_game(QString::fromLatin1(GAME));
    ASSERT_TRUE(console_->phones().set_on(true));
    WsClient back(console_->phones().port());
    back.send(HelloMessage { a.card.secret });
    const auto card = back.wait_for<CardMessage>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->number, a.card.number);
    EXPECT_EQ(card->titles, a.card.titles);
}

TEST_F(PhonesWithConsole, TheMasterResetForgetsEveryPhoneCard)
{
    start();
    Phone a = join_phone();
    ASSERT_TRUE(a.ws->wait_for<StateMessage>());
    WsClient watcher(port_, "127.0.0.31"); // follows the round without a card
    watcher.send(HelloMessage {});
    ASSERT_TRUE(watcher.wait_for<StateMessage>());
    settle();
    ASSERT_TRUE(QFile::exists(phone_cards_path()));
    console_->master_reset();
    // The card's phone is told its card ended, with no game to name; every phone hears the
    // round as it now stands. No phone is told of a "game" without a name.
    const auto game_message = [](WsClient& ws) -> std::optional<ConsoleMessage> {
        while (std::optional<std::string> text = ws.receive(2s)) {
            std::optional<ConsoleMessage> m = decode_console_message(*text);
            if (m
                && (std::holds_alternative<CardEndedMessage>(*m)
                    || std::holds_alternative<StateMessage>(*m)
                    || std::holds_alternative<GameMessage>(*m)))
                return m;
        }
        return std::nullopt;
    };
    const auto ended = game_message(*a.ws);
    ASSERT_TRUE(ended && std::holds_alternative<CardEndedMessage>(*ended));
    EXPECT_EQ(std::get<CardEndedMessage>(*ended).game, "");
    const auto state = game_message(*a.ws);
    ASSERT_TRUE(state && std::holds_alternative<StateMessage>(*state));
    EXPECT_EQ(std::get<StateMessage>(*state).game, "");
    const auto seen = game_message(watcher);
    ASSERT_TRUE(seen && std::holds_alternative<StateMessage>(*seen));
    EXPECT_EQ(std::get<StateMessage>(*seen).game, "");
    settle();
    EXPECT_FALSE(QFile::exists(phone_cards_path()));
    WsClient again(port_);
    again.send(HelloMessage { a.card.secret });
    EXPECT_TRUE(again.wait_for<UnknownCardMessage>());
    // Numbering starts again at 1, once a game is chosen.
    console_->add_game(QString::fromLatin1(GAME), 40);
    console_->choose_game(QString::fromLatin1(GAME));
    Phone fresh = join_phone("127.0.0.30");
    EXPECT_EQ(fresh.card.number, 1);
}

TEST_F(PhonesWithConsole, TheCountOfPhonesFollowsTheConnections)
{
    start();
    PhonesController& phones = console_->phones();
    Phone a = join_phone("127.0.0.10");
    Phone b = join_phone("127.0.0.11");
    ASSERT_TRUE(wait_until([&] { return phones.phones() == 2; }));
    b.ws->vanish();
    EXPECT_TRUE(wait_until([&] { return phones.phones() == 1; }));
    EXPECT_EQ(phones.join_url(), QStringLiteral("http://127.0.0.1:%1/").arg(port_));

    // A reconnect: a's new connection takes its card over while the old one, left half-open by
    // the Wi-Fi, reads nothing and so never finishes its goodbye. One phone, not two.
    WsClient again(port_, "127.0.0.10");
    again.send(HelloMessage { a.card.secret });
    ASSERT_TRUE(again.wait_for<CardMessage>());
    EXPECT_EQ(phones.stats().phones, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(wait_until([&] { return phones.phones() == 1; }, 200ms));
    again.vanish();
    EXPECT_TRUE(wait_until([&] { return phones.phones() == 0; }));
}

TEST_F(PhonesWithConsole, AClaimWaitsThroughPhonesOffAndOn)
{
    start({}, {}, unlikely_ports());
    PhonesController& phones = console_->phones();
    QSignalSpy claims(&phones, &PhonesController::claim_received);
    Phone a = join_phone("127.0.0.10");
    Phone b = join_phone("127.0.0.11");
    for (Phone* p : { &a, &b }) {
        p->ws->send(ClaimMessage {});
        ASSERT_TRUE(p->ws->wait_for<ClaimWaitingMessage>());
    }
    ASSERT_TRUE(wait_until([&] { return phones.claims().size() == 2; }));

    // Phones off: the list keeps both claims. The host checks b while phones are off.
    phones.set_on(false);
    EXPECT_TRUE(a.ws->wait_for<PhonesOffMessage>());
    EXPECT_EQ(a.ws->wait_closed(), 1001);
    EXPECT_EQ(b.ws->wait_closed(), 1001);
    EXPECT_EQ(phones.claims().size(), 2);
    ASSERT_TRUE(console_->judge(b.card.number));
    ASSERT_EQ(phones.claims().size(), 1);
    EXPECT_EQ(phones.claims()[0].number, a.card.number);

    // On again, on the same port: a's phone is told its claim still waits, b's hears its
    // verdict, and a second press of a's is still the same claim.
    phones.listen_on(QStringLiteral("127.0.0.1"), { port_ });
    ASSERT_TRUE(phones.set_on(true));
    ASSERT_EQ(phones.port(), port_);
    WsClient a_back(port_, "127.0.0.10");
    a_back.send(HelloMessage { a.card.secret });
    ASSERT_TRUE(a_back.wait_for<ClaimWaitingMessage>());
    WsClient b_back(port_, "127.0.0.11");
    b_back.send(HelloMessage { b.card.secret });
    const auto verdict = b_back.wait_for<VerdictMessage>();
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->title, "No Win");
    a_back.send(ClaimMessage {});
    ASSERT_TRUE(a_back.wait_for<ClaimWaitingMessage>());
    QCoreApplication::processEvents();
    EXPECT_EQ(claims.size(), 2);
    ASSERT_TRUE(console_->judge(a.card.number));
    EXPECT_TRUE(a_back.wait_for<VerdictMessage>());
    EXPECT_TRUE(phones.claims().isEmpty());
}

TEST_F(PhonesWithConsole, AProgramStartedWhilePhonesAreOnKeepsNoPortOfThem)
{
    start({}, {}, unlikely_ports());
    // The console opens a PDF in its viewer while phones are on; the viewer stays open.
    QProcess viewer;
    viewer.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(viewer.waitForStarted());
    PhonesController& phones = console_->phones();
    phones.set_on(false);
    phones.listen_on(QStringLiteral("127.0.0.1"), { port_ });
    EXPECT_TRUE(phones.set_on(true)) << "the port is still taken";
    EXPECT_TRUE(join_phone().ws);
    viewer.kill();
    viewer.waitForFinished();
}

TEST_F(PhonesWithConsole, AGameTakesSoManyPhoneCardsAndRefusesMoreClearly)
{
    PhoneLimits limits;
    limits.cards_per_game = 3;
    start(limits);
    console_->print_cards(10); // printed cards are the host's own: they take no phone's room
    for (int i = 0; i < limits.cards_per_game; ++i)
        ASSERT_TRUE(join_phone("127.0.0." + std::to_string(40 + i)).ws) << i;
    const HttpReply full = fetch(port_, join_request(), "127.0.0.50");
    EXPECT_EQ(full.status, 409);
    const auto refused = decode_console_message(full.body);
    ASSERT_TRUE(refused && std::holds_alternative<RefusedMessage>(*refused));
    EXPECT_EQ(std::get<RefusedMessage>(*refused).reason, REFUSED_GAME_FULL);
    settle();
    EXPECT_EQ(load_cards_file(console_->cards_path()).find(QString::fromLatin1(GAME))->size(),
        size_t(10 + limits.cards_per_game));
    // Another game has room of its own.
    console_->choose_game(QStringLiteral("Second Game"));
    EXPECT_EQ(join_phone("127.0.0.50").card.number, 1);
}

// A TV page watches: it gets what the TV shows, at once and at every change, and nothing a
// phone gets; it is no phone; anything it sends after its "watch" closes it and changes nothing.
TEST_F(PhonesWithConsole, TvPagesWatchTheRoundAndCanChangeNothing)
{
    start();
    TvState shown;
    shown.caption = "The Crown";
    shown.accent = "#22c55e";
    shown.game = GAME;
    shown.pattern = MODE_SINGLE;
    shown.pattern_frames = { 0x1f, 0x3e0 };
    shown.played = { { 2, "Pub Night song 9" }, { 1, "<b>markup</b>" } };
    shown.revealed = "Pub Night song 9";
    shown.join = "127.0.0.1:8765";
    shown.join_qr = { "1010", "0101" };
    console_->phones().set_tv_state(shown);
    Phone phone = join_phone();
    ASSERT_TRUE(phone.ws->wait_for<StateMessage>());

    std::vector<std::unique_ptr<WsClient>> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(std::make_unique<WsClient>(port_, "127.0.0." + std::to_string(20 + i)));
        ASSERT_TRUE(pages.back()->send(WatchMessage {}));
        const std::optional<std::string> first = pages.back()->receive();
        ASSERT_TRUE(first);
        EXPECT_EQ(decode_tv_state(*first), shown);
    }
    EXPECT_TRUE(wait_until([&] { return console_->phones().stats().tv_pages == 3; }));
    EXPECT_EQ(console_->phones().stats().phones, 1) << "TV pages are not phones";

    // A change reaches every page; a phone's message reaches no page, a page's no phone.
    shown.check = TvCheck { 7, std::vector<std::string>(25, "t"), std::vector<bool>(25, true) };
    console_->phones().set_tv_state(shown);
    console_->reveal(QStringLiteral("Pub Night song 4"));
    for (auto& page : pages) {
        const std::optional<std::string> next = page->receive();
        ASSERT_TRUE(next);
        EXPECT_EQ(decode_tv_state(*next), shown);
    }
    const std::optional<std::string> told = phone.ws->receive();
    ASSERT_TRUE(told);
    EXPECT_TRUE(decode_console_message(*told)) << *told;

    // What a page sends after its watch closes it; the round and the claims stay.
    const PhoneMessage sent[]
        = { ClaimMessage {}, HelloMessage { phone.card.secret }, WatchMessage {} };
    for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_TRUE(pages[i]->send(sent[i]));
        EXPECT_EQ(pages[i]->wait_closed(), 1008);
    }
    settle();
    EXPECT_TRUE(console_->phones().claims().isEmpty());
    EXPECT_TRUE(wait_until([&] { return console_->phones().stats().tv_pages == 0; }));
    EXPECT_EQ(console_->phones().stats().phones, 1);
}

// The venue's name is the phone page's caption, told to the phones already there.
TEST_F(PhonesWithConsole, TheVenuesNameReachesEveryPhone)
{
    start();
    Phone phone = join_phone();
    const std::optional<StateMessage> before = phone.ws->wait_for<StateMessage>();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->caption, "") << "no venue: the page's own caption";
    console_->phones().set_caption(QStringLiteral("The Crown"));
    const std::optional<StateMessage> after = phone.ws->wait_for<StateMessage>();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->caption, "The Crown");
    EXPECT_EQ(after->game, before->game);
    WsClient later(port_);
    ASSERT_TRUE(later.send(HelloMessage {}));
    const std::optional<StateMessage> first = later.wait_for<StateMessage>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->caption, "The Crown");
}

// The phone server under abuse: oversized and malformed requests, oversized and fragmented
// WebSocket messages, floods, slow senders, vanished and half-open phones, a reconnect storm.
// After each the server still answers, and the round, the cards file and the phone cards file
// are as the rules allow.
#include "cards/card_store.h"
#include "tests/phones/phone_fixture.h"

#include <QSignalSpy>
#include <thread>

using namespace tunelot;
using namespace tunelot::phones;
using namespace tunelot::phones::testing;

namespace {

PhoneLimits test_limits()
{
    PhoneLimits limits;
    // Short enough that the tests wait for them, not for the defaults.
    limits.request_timeout = 400ms;
    limits.idle_timeout = 600ms;
    limits.handshake_timeout = 600ms;
    return limits;
}

class PhoneAbuse : public PhonesFixture
{
protected:
    void SetUp() override
    {
        start(test_limits());
        console_->print_cards(2);
        settle();
        cards_before_ = load_cards_file(console_->cards_path());
    }

    // The server still serves the page, and the cards file holds what it held plus the cards
    // of the test's own joins, nothing else.
    void expect_unharmed(int joined)
    {
        const HttpReply page = fetch(port_, http_request("GET", "/"), "127.0.0.200");
        EXPECT_EQ(page.status, 200);
        settle();
        const CardDatabase after = load_cards_file(console_->cards_path());
        ASSERT_EQ(after.size(), 1u);
        const GameCards& before_game = *cards_before_.find(QString::fromLatin1(GAME));
        const GameCards& after_game = *after.find(QString::fromLatin1(GAME));
        EXPECT_EQ(after_game.size(), before_game.size() + joined);
        for (const auto& [number, card] : before_game)
            EXPECT_EQ(after_game.find(number) ? *after_game.find(number) : StoredCard {}, card);
        EXPECT_EQ(console_->game(), GAME);
    }

    CardDatabase cards_before_;
};

} // namespace

// A WebSocket handshake with the given key and more headers.
std::string upgrade_request(std::string_view key, std::string_view extra = {})
{
    return http_request("GET", "/ws", {},
        "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: "
            + std::string(key) + "\r\n" + std::string(extra));
}

TEST_F(PhoneAbuse, BadRequestsGetTheirRefusal)
{
    const std::string big_header = "X-Big: " + std::string(5000, 'a') + "\r\n";
    const std::string many_headers = [] {
        std::string h;
        for (int i = 0; i < 1000; ++i)
            h += "X-" + std::to_string(i) + ": v\r\n";
        return h;
    }();
    const std::string json = "Content-Type: application/json\r\n";
    const struct
    {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        { "headers too large", http_request("GET", "/", {}, big_header), 431 },
        { "too many headers", http_request("GET", "/", {}, many_headers), 431 },
        { "body too large", http_request("POST", "/join", std::string(5000, '{'), json), 413 },
        { "chunked body too large",
            "POST /join HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json
                + "Transfer-Encoding: chunked\r\n\r\nFFFFFF\r\n",
            413 },
        { "not a request line", "HELLO THERE\r\n\r\n", 400 },
        { "a NUL in a header",
            std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: a\0b\r\n\r\n", 44), 400 },
        { "no Host", "GET / HTTP/1.1\r\n\r\n", 400 },
        { "a name for Host", http_request("GET", "/", {}, {}, "attacker.example:8765"), 421 },
        { "localhost for Host", http_request("GET", "/", {}, {}, "localhost"), 421 },
        { "unknown page", http_request("GET", "/etc/passwd"), 404 },
        { "a path up", http_request("GET", "/../phone.js"), 404 },
        { "join by GET", http_request("GET", "/join"), 405 },
        { "join as a form",
            http_request(
                "POST", "/join", "a=b", "Content-Type: application/x-www-form-urlencoded\r\n"),
            415 },
        { "join without a type", http_request("POST", "/join", "{}"), 415 },
        { "join from another site", join_request(json + "Origin: http://attacker.example\r\n"),
            403 },
        { "two Host headers", http_request("GET", "/", {}, "Host: 192.168.1.20\r\n", "127.0.0.1"),
            400 },
        { "two Host headers on the join", join_request(json + "Host: 127.0.0.1\r\n"), 400 },
        { "WebSocket without upgrade", http_request("GET", "/ws"), 426 },
        { "a WebSocket key of three letters", upgrade_request("abc"), 400 },
        { "a WebSocket key of 15 bytes", upgrade_request("dGhlIHNhbXBsZSBub25j===="), 400 },
        { "a WebSocket key that is no base64", upgrade_request("dGhlIHNhbXBsZSBub25jZ!=="), 400 },
        { "no WebSocket key",
            http_request("GET", "/ws", {},
                "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"),
            400 },
        { "two WebSocket keys",
            upgrade_request(
                "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAA==\r\n"),
            400 },
        { "WebSocket from another site",
            http_request("GET", "/ws", {},
                "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: "
                "http://attacker.example\r\n"),
            403 },
        { "page by POST", http_request("POST", "/", "{}", json), 405 },
        { "a WebSocket handshake as it should be", upgrade_request("dGhlIHNhbXBsZSBub25jZQ=="),
            101 },
    };
    for (const auto& c : cases) {
        const HttpReply reply = fetch(port_, c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
    }
    expect_unharmed(0); // no card came of any of them
}

TEST_F(PhoneAbuse, ThePageIsServedUnderAStrictPolicy)
{
    // The phone page and the TV page alike.
    for (const auto& [page_path, script_path] :
        { std::pair { "/", "/phone.js" }, std::pair { "/tv", "/tv.js" } }) {
        SCOPED_TRACE(page_path);
        const HttpReply page = fetch(port_, http_request("GET", page_path));
        ASSERT_EQ(page.status, 200);
        const std::string policy = page.header("Content-Security-Policy");
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
        EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
        // Nothing inline in the page itself, nothing from elsewhere.
        EXPECT_EQ(page.body.find("<script>"), std::string::npos);
        EXPECT_EQ(page.body.find("<style"), std::string::npos);
        EXPECT_EQ(page.body.find(" style="), std::string::npos);
        EXPECT_EQ(page.body.find("http"), std::string::npos) << "no address of another host";
        const HttpReply script = fetch(port_, http_request("GET", script_path));
        ASSERT_EQ(script.status, 200);
        EXPECT_EQ(script.body.find("innerHTML"), std::string::npos);
        EXPECT_EQ(script.body.find("insertAdjacentHTML"), std::string::npos);
        EXPECT_EQ(script.body.find("eval("), std::string::npos);
    }
}

TEST_F(PhoneAbuse, BadWebSocketMessagesAreClosedWithTheirCode)
{
    Phone good = join_phone("127.0.0.50");
    ASSERT_TRUE(good.ws->wait_for<StateMessage>());
    const std::string hello = encode(PhoneMessage { HelloMessage { good.card.secret } });
    const struct
    {
        const char* name;
        std::function<void(WsClient&)> act;
        int code;
    } cases[] = {
        { "a message over the limit",
            [](WsClient& c) {
                c.send(R"({"type": "claim", "pad": ")" + std::string(5000, 'x') + "\"}");
            },
            1009 },
        { "fragments over the limit",
            [](WsClient& c) {
                c.set_fragmenting(512);
                c.send(R"({"type": "claim", "pad": ")" + std::string(6000, 'x') + "\"}");
            },
            1009 },
        { "binary", [](WsClient& c) { c.send("\x01\x02", true); }, 1003 },
        { "not JSON", [](WsClient& c) { c.send("<script>alert(1)</script>"); }, 1008 },
        { "a claim before the hello", [](WsClient& c) { c.send(ClaimMessage {}); }, 1008 },
        { "a second hello",
            [&hello](WsClient& c) {
                c.send(hello);
                c.send(hello);
            },
            1008 },
        { "no hello at all", [](WsClient&) {}, 1008 },
        { "a flood of claims",
            [&hello](WsClient& c) {
                c.send(hello);
                for (int i = 0; i < 200 && c.send(ClaimMessage {}); ++i) { }
            },
            1008 },
    };
    QSignalSpy claims(&console_->phones(), &PhonesController::claim_received);
    for (const auto& c : cases) {
        WsClient client(port_, "127.0.0.51");
        ASSERT_TRUE(client.open()) << c.name;
        c.act(client);
        EXPECT_EQ(client.wait_closed(), c.code) << c.name;
    }
    // The flood and the second hello claimed for good's card at most once.
    ASSERT_TRUE(wait_until([&] { return claims.size() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(claims.size(), 1);

    // A hello in fragments within the limit is one message, and works.
    WsClient fragmented(port_, "127.0.0.52");
    fragmented.set_fragmenting(16);
    fragmented.send(hello);
    EXPECT_TRUE(fragmented.wait_for<CardMessage>());
    expect_unharmed(1);
}

TEST_F(PhoneAbuse, OneAddressCannotDrainTheNumbering)
{
    // 10,000 joins from one address, a hundred to a connection.
    const unsigned short port = port_;
    const auto [cards, refused] = while_console_runs([port] {
        int ok = 0, too_many = 0;
        for (int c = 0; c < 100; ++c) {
            RawConnection connection(port, "127.0.0.60");
            for (int i = 0; i < 100; ++i) {
                if (!connection.send(join_request()))
                    break;
                const HttpReply reply = connection.read();
                ok += reply.status == 200;
                too_many += reply.status == 429;
                if (!reply.keeps_alive() || reply.status == 0)
                    break;
            }
        }
        return std::pair { ok, too_many };
    });
    EXPECT_EQ(cards, test_limits().cards_per_address_per_minute);
    EXPECT_EQ(cards + refused, 10000);
    settle();
    // The cards file grew by exactly those cards, and another phone still gets its own.
    EXPECT_EQ(load_cards_file(console_->cards_path()).find(QString::fromLatin1(GAME))->size(),
        static_cast<size_t>(2 + cards));
    Phone other = join_phone("127.0.0.61");
    EXPECT_EQ(other.card.number, 2 + cards + 1);
}

TEST_F(PhoneAbuse, ConnectionsAreBoundedPerAddressAndInAll)
{
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < test_limits().connections_per_address; ++i) {
        held.push_back(std::make_unique<RawConnection>(port_, "127.0.0.70"));
        // Each is counted once the server has answered on it.
        ASSERT_TRUE(held.back()->send(http_request("GET", "/phone.css")));
        ASSERT_EQ(held.back()->read().status, 200);
    }
    EXPECT_EQ(fetch(port_, http_request("GET", "/"), "127.0.0.70").status, 429);
    EXPECT_EQ(fetch(port_, http_request("GET", "/"), "127.0.0.71").status, 200);
    held.clear();
    EXPECT_TRUE(wait_until(
        [&] { return fetch(port_, http_request("GET", "/"), "127.0.0.70").status == 200; }));
}

TEST_F(PhoneAbuse, SlowSendersAndSilentPhonesAreCut)
{
    // Slowloris: a request that never ends gets 408 once its time is up.
    RawConnection slow(port_, "127.0.0.80");
    ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    EXPECT_EQ(slow.read().status, 408);
    EXPECT_TRUE(slow.closed_by_server());

    // A phone that vanished in the middle of a message, and one that stays half-open (its frame
    // begun and never finished, answering no ping): the others go on, and the count drops.
    PhonesController& phones = console_->phones();
    Phone good = join_phone("127.0.0.81");
    Phone gone = join_phone("127.0.0.82");
    Phone half = join_phone("127.0.0.83");
    ASSERT_TRUE(good.ws->wait_for<StateMessage>());
    ASSERT_TRUE(wait_until([&] { return phones.phones() == 3; }));
    // The good phone reads (and so answers the server's pings) all along.
    auto heard = std::async(std::launch::async,
        [&good] { return good.ws->wait_for<RevealedMessage>(30s).has_value(); });
    const char partial[] = { char(0x81), char(0xFE), 0x10 }; // text frame, a 16-bit length begun
    ASSERT_TRUE(gone.ws->write_raw({ partial, 3 }));
    gone.ws->vanish();
    ASSERT_TRUE(half.ws->write_raw({ partial, 3 }));
    EXPECT_TRUE(wait_until([&] { return phones.phones() == 1; }));
    console_->reveal(QStringLiteral("Pub Night song 2"));
    EXPECT_TRUE(heard.get());
    expect_unharmed(3);
}

// With the usual timeouts: the phones of this test sit quiet while the others join.
class PhoneHall : public PhonesFixture
{ };

TEST_F(PhoneHall, ComesBackAfterTheWiFiDrops)
{
    start();
    constexpr int PHONES = 120;
    std::vector<Phone> phones;
    for (int i = 0; i < PHONES; ++i)
        phones.push_back(join_phone("127.0.1." + std::to_string(1 + i)));
    PhonesController& controller = console_->phones();
    ASSERT_TRUE(wait_until([&] { return controller.phones() == PHONES; }));
    // The Wi-Fi drops: every connection goes without a word.
    for (Phone& p : phones)
        p.ws->vanish();
    ASSERT_TRUE(wait_until([&] { return controller.phones() == 0; }));
    console_->reveal(QStringLiteral("Pub Night song 4"));

    // All at once they come back, four threads of them, each with its own secret.
    const unsigned short port = port_;
    std::vector<std::future<int>> waves;
    for (int t = 0; t < 4; ++t) {
        waves.push_back(std::async(std::launch::async, [&phones, port, t] {
            int back = 0;
            for (int i = t; i < PHONES; i += 4) {
                WsClient ws(port, "127.0.1." + std::to_string(1 + i));
                ws.send(HelloMessage { phones[static_cast<size_t>(i)].card.secret });
                const auto card = ws.wait_for<CardMessage>(10s);
                const auto state = ws.wait_for<StateMessage>(10s);
                back += card && card->number == phones[static_cast<size_t>(i)].card.number && state
                    && !state->revealed.empty() && state->revealed[0] == "Pub Night song 4";
            }
            return back;
        }));
    }
    int back = 0;
    for (auto& w : waves)
        back += w.get();
    EXPECT_EQ(back, PHONES);
    EXPECT_EQ(fetch(port_, http_request("GET", "/"), "127.0.0.200").status, 200);
}

// A crowd of connections that never say a word, from many addresses, each address within its
// own limit: the newest phones still join, and the phones already there stay.
class PhoneCrowd : public PhonesFixture
{ };

TEST_F(PhoneCrowd, IdleConnectionsMakeRoomForPhones)
{
    PhoneLimits limits;
    limits.connections_total = 48;
    start(limits);
    PhonesController& phones = console_->phones();
    Phone first = join_phone("127.0.2.1");
    ASSERT_TRUE(first.ws && first.ws->wait_for<StateMessage>());
    auto heard = std::async(std::launch::async,
        [&first] { return first.ws->wait_for<RevealedMessage>(20s).has_value(); });

    // Every connection the server has taken, each address with 12 of them.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < limits.connections_total; ++i)
        idle.push_back(
            std::make_unique<RawConnection>(port_, "127.0.3." + std::to_string(1 + i / 12)));
    ASSERT_TRUE(wait_until([&] { return phones.stats().connections >= limits.connections_total; }));

    // New phones join and follow the round; the crowd makes room, the phones stay.
    Phone second = join_phone("127.0.2.2");
    ASSERT_TRUE(second.ws && second.ws->wait_for<CardMessage>()) << "locked out";
    Phone third = join_phone("127.0.2.3");
    ASSERT_TRUE(third.ws && third.ws->wait_for<CardMessage>()) << "locked out";
    EXPECT_TRUE(wait_until([&] { return phones.phones() == 3; }));
    console_->reveal(QStringLiteral("Pub Night song 7"));
    EXPECT_TRUE(heard.get());
    EXPECT_TRUE(second.ws->wait_for<RevealedMessage>());
    EXPECT_LE(phones.stats().connections, limits.connections_total);
    // The oldest of the crowd went first.
    EXPECT_TRUE(idle.front()->closed_by_server(1s));
}

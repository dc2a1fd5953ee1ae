// The phones' pure rules: the messages both ways, the peers answered, the Host header, the join
// address, the secrets and the phone cards file.
#include "phones/phone_cards_file.h"
#include "phones/phone_peers.h"
#include "phones/phone_protocol.h"
#include "phones/phone_secret.h"

#include <gtest/gtest.h>
#include <set>

using namespace tunelot::phones;
using boost::asio::ip::make_address;

namespace {

// Makes 25 distinct titles from a prefix: "t" gives "t0" up to "t24". Twenty-five is the count a
// card message must hold, and since no two are alike, a lost or swapped title shows when whole
// messages are compared.
std::vector<std::string> titles25(const std::string& prefix)
{
    std::vector<std::string> t;
    for (int i = 0; i < 25; ++i)
        t.push_back(prefix + std::to_string(i));
    return t;
}

// Has the form a hello accepts as a secret: 64 lower-case hex digits. A sample off that form would
// make the hello below fail to decode.
const std::string SECRET(64, 'a');

} // namespace

// Sends each sample through encode and decode and compares the result with the original. The
// encoded text itself is not compared with a fixed form, so a field renamed on both sides at once
// still passes here.
TEST(PhoneProtocol, EveryMessageSurvivesItsOwnEncoding)
{
    // The samples mix quotes, a newline, a backslash, markup and non-ASCII titles, which must come
    // back unchanged, with empty strings and lists, which must not make decoding fail. The loop
    // covers just what is listed, so a new kind of message needs its own entry.
    const std::vector<ConsoleMessage> console = {
        CardMessage { SECRET, 7, "Pub Night", titles25("t") },
        CardMessage { "", 12, "Ünïcode ゲーム", titles25("<img src=x onerror=alert(1)>") },
        StateMessage { "Pub Night", "DOUBLE BINGO", { "newest", "older \"quoted\"" }, "" },
        StateMessage { "", "SINGLE BINGO", {}, "" },
        StateMessage { "Pub Night", "SINGLE BINGO", { "a" }, "The Crown & <Anchor>" },
        CardEndedMessage { "Next" },
        UnknownCardMessage {},
        RevealedMessage { "Hey\nJude\\" },
        PatternMessage { "BLACKOUT BINGO" },
        GameMessage { "Next", "SINGLE BINGO" },
        // The pattern as phones picture and judge it, and its stage.
        PatternMessage { "FOUR CORNERS",
            { { 0x1100011 }, 0, { 0x1100011 }, "STAGE 2 OF 3", "pizza £5", "NEXT: BLACKOUT" } },
        GameMessage { "Next", "FIVE ANYWHERE", { {}, 5, { 0x1029082 }, "", "", "" } },
        StateMessage {
            "Pub", "Big T", { "a" }, "The Crown", { { 0x108427 }, 0, { 0x108427 }, "", "", "" } },
        StoppedMessage {},
        ClaimWaitingMessage {},
        VerdictMessage { true, "BINGO! VALID WIN", "CARD #7 IS A SINGLE BINGO WINNER!" },
        RefusedMessage { REFUSED_TOO_MANY_CARDS },
        PhonesOffMessage {},
        ReplacedMessage {},
    };
    for (const ConsoleMessage& m : console) {
        const std::string text = encode(m);
        const std::optional<ConsoleMessage> back = decode_console_message(text);
        ASSERT_TRUE(back) << text;
        // Comparing the variants also compares which message they hold, so a StoppedMessage that
        // came back as a PhonesOffMessage would fail even though neither sample sets a field.
        EXPECT_EQ(*back, m) << text;
    }
    // Hello appears with and without a secret because both are valid: the decoder must accept its
    // absence, yet refuse one that is malformed.
    const std::vector<PhoneMessage> phone
        = { HelloMessage {}, HelloMessage { SECRET }, ClaimMessage {}, WatchMessage {} };
    for (const PhoneMessage& m : phone) {
        const std::optional<PhoneMessage> back = decode_phone_message(encode(m));
        ASSERT_TRUE(back) << encode(m);
        EXPECT_EQ(*back, m);
    }
}

TEST(PhoneProtocol, RefusesWhatIsNotAPhoneMessage)
{
    // Type names are case-sensitive, and the text must be one complete JSON object with nothing
    // after it. The last entry would pass as a claim if its bytes were valid UTF-8, since unknown
    // fields in a claim are ignored.
    const char* bad[] = {
        "", "null", "[]", "\"hello\"", "{}", "{\"type\": 1}", "{\"type\": \"Hello\"}",
        "{\"type\": \"card\"}", // a console message is not a phone's
        "{\"type\": \"hello\", \"secret\": 5}", "{\"type\": \"hello\", \"secret\": \"short\"}",
        // Upper-case hex is not the secret's form.
        "{\"type\": \"hello\", \"secret\": "
        "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}",
        "{\"type\": \"claim\"", "{\"type\": \"claim\"} trailing",
        "{\"type\": \"claim\", \"x\": \"\xff\xfe\"}", // not UTF-8
    };
    for (const char* text : bad)
        EXPECT_FALSE(decode_phone_message(text)) << text;
}

TEST(PhoneProtocol, AClaimNeverNamesACard)
{
    // A number or secret slipped into a claim is ignored: a claim is always for the
    // connection's own card.
    const auto m = decode_phone_message(R"({"type": "claim", "number": 1, "secret": "x"})");
    // The secret "x" would make a hello fail, yet the claim decodes: a field counts only for the
    // kind of message that uses it.
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::holds_alternative<ClaimMessage>(*m));
}

TEST(PhoneProtocol, ACardMessageHoldsExactlyTwentyFiveTitles)
{
    // Starts from a valid card and drops one title, so the count of 24 is all the decoder can
    // object to. The encoder writes the short card without complaint; the check is on the reading
    // side.
    CardMessage card { "", 3, "G", titles25("t") };
    card.titles.pop_back();
    EXPECT_FALSE(decode_console_message(encode(ConsoleMessage { card })));
}

TEST(PhonePeers, AnswersOnlyTheLocalNetwork)
{
    const std::pair<const char*, bool> cases[] = {
        { "10.1.2.3", true },
        { "172.16.0.1", true },
        { "172.31.255.255", true },
        { "172.32.0.1", false },
        { "172.15.255.255", false },
        { "192.168.1.20", true },
        { "192.169.1.20", false },
        { "169.254.10.10", true },
        { "127.0.0.1", true },
        { "127.45.6.7", true },
        { "8.8.8.8", false },
        { "100.64.0.1", false },
        { "0.0.0.0", false },
        { "224.0.0.1", false },
        { "255.255.255.255", false },
        { "::1", true },
        { "fe80::1", true },
        { "fd12:3456::1", true },
        { "fc00::1", true },
        { "2001:db8::1", false },
        { "2a00:1450::1", false },
        { "::", false },
        { "ff02::1", false },
        { "::ffff:192.168.1.5", true },
        { "::ffff:8.8.8.8", false },
        { "::ffff:127.0.0.1", true },
    };
    // make_address throws on text that is no address, so a typing slip in the table fails the test
    // instead of being judged as a refused peer.
    for (const auto& [text, allowed] : cases)
        EXPECT_EQ(peer_allowed(make_address(text)), allowed) << text;
}

TEST(PhonePeers, HostHeaderMustBeAnAddress)
{
    // Names are refused even when they would lead to this machine, such as localhost, or begin
    // with an address. The port is optional, and brackets belong to IPv6 alone.
    const std::pair<const char*, bool> cases[] = {
        { "192.168.1.20:8765", true },
        { "192.168.1.20", true },
        { "127.0.0.1:1", true },
        { "[::1]:8765", true },
        { "[fd00::1]", true },
        { "localhost:8765", false },
        { "evil.example:8765", false },
        { "192.168.1.20.nip.io", false },
        { "::1", false }, // IPv6 without brackets
        { "[192.168.1.20]:80", false },
        { "[::1", false },
        { "[::1]x", false },
        { "", false },
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(host_header_address(text).has_value(), ok) << text;
}

TEST(PhonePeers, AWebSocketKeyIsSixteenBytesInBase64)
{
    // Sixteen bytes take 22 base64 characters and "==". Those 22 carry 132 bits, 4 more than
    // needed, and the spare ones must be zero: a final "Q" (010000) or "w" (110000) passes, "R"
    // (010001) does not. Length alone is not enough, as the 15-byte entry also has 24 characters.
    const std::pair<const char*, bool> cases[] = {
        { "dGhlIHNhbXBsZSBub25jZQ==", true }, // the example of the WebSocket protocol
        { "AAAAAAAAAAAAAAAAAAAAAA==", true }, { "+/+/+/+/+/+/+/+/+/+/+w==", true },
        { "abc", false }, { "", false }, { "dGhlIHNhbXBsZSBub25jZQ=", false }, // one "=" short
        { "dGhlIHNhbXBsZSBub25jZQ", false }, { "dGhlIHNhbXBsZSBub25jZQ===", false },
        { "dGhlIHNhbXBsZSBub25jZR==", false }, // bits past the 16th byte
        { "dGhlIHNhbXBsZSBub25j====", false }, // 15 bytes
        { "dGhlIHNhbXBsZSBub25jZQ-_", false }, { "dGhlIHNhbXBsZSBub25jZ!==", false },
        { "dGhlIHNhbXBsZSBub2 jZQ==", false },
        { "dGhlIHNhbXBsZSBub25jZQAAAAA=", false }, // 20 bytes
    };
    for (const auto& [key, ok] : cases)
        EXPECT_EQ(websocket_key_valid(key), ok) << key;
}

TEST(PhonePeers, JoinAddressPrefersTheVenueNetwork)
{
    using List = std::vector<const char*>;
    const std::pair<List, const char*> cases[] = {
        { { "127.0.0.1", "::1", "fe80::1", "192.168.1.20" }, "192.168.1.20" },
        { { "2001:db8::5", "10.0.0.7", "192.168.1.20" }, "10.0.0.7" },
        { { "169.254.3.4", "fd00::9" }, "169.254.3.4" },
        { { "fe80::1", "fd00::9" }, "fd00::9" },
        { { "::ffff:172.20.1.1" }, "172.20.1.1" },
        { { "fe80::1", "8.8.8.8" }, "127.0.0.1" },
        { {}, "127.0.0.1" },
    };
    for (const auto& [list, expected] : cases) {
        std::vector<boost::asio::ip::address> mine;
        for (const char* a : list)
            mine.push_back(make_address(a));
        // Comparing the text also shows that a mapped address comes back as plain IPv4, not in its
        // ::ffff: form.
        EXPECT_EQ(choose_join_address(mine).to_string(), expected);
    }
    EXPECT_EQ(join_url(make_address("192.168.1.20"), 8765), "http://192.168.1.20:8765/");
    // Without the brackets, the colon before the port could not be told from those inside the
    // address.
    EXPECT_EQ(join_url(make_address("fd00::9"), 8765), "http://[fd00::9]:8765/");
}

TEST(PhoneSecrets, FromTheSystemGeneratorAndStoredOnlyAsHash)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string secret = new_secret();
        ASSERT_TRUE(is_secret_text(secret)) << secret;
        // insert reports false for a value already in the set, so a repeated secret fails here.
        // Two cards sharing a secret could not be told apart.
        EXPECT_TRUE(seen.insert(secret).second);
    }
    // SHA-256 of "abc", the standard's own test vector.
    EXPECT_EQ(
        secret_hash("abc"), "ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212");
    const std::string secret = new_secret();
    EXPECT_NE(secret_hash(secret), secret);
    // A hash has the same form as a secret, so is_secret_text cannot tell which of the two it was
    // given.
    EXPECT_TRUE(is_secret_text(secret_hash(secret)));
}

TEST(PhoneCardsFile, KeepsWhatIsWellFormed)
{
    const std::string h1(64, '1'), h2(64, '2');
    const std::vector<PhoneCardEntry> cards = { { h1, "Pub Night", 7 }, { h2, "Ünïcode", 8 } };
    EXPECT_EQ(parse_phone_cards(phone_cards_text(cards)), cards);

    // Bad entries are dropped one by one without losing the rest: a short hash, number 0, a game
    // that is not text, and a bare 17. The first valid entry for a hash wins, so h1 keeps game A
    // and number 1 over B and 4. A dropped entry does not claim its hash, so h2 is still free for
    // number 5.
    const std::string mixed = R"({"cards": [{"hash": ")" + h1
        + R"(", "game": "A", "number": 1}, {"hash": "short", "game": "A", "number": 2}, )"
          R"({"hash": ")"
        + h2 + R"(", "game": "A", "number": 0}, {"hash": ")" + h2
        + R"(", "game": 5, "number": 3}, 17, {"hash": ")" + h1
        + R"(", "game": "B", "number": 4}, {"hash": ")" + h2 + R"(", "game": "A", "number": 5}]})";
    const std::vector<PhoneCardEntry> kept = { { h1, "A", 1 }, { h2, "A", 5 } };
    EXPECT_EQ(parse_phone_cards(mixed), kept);

    // A damaged file reads as no cards, with no error, so the result looks the same as that of an
    // empty list.
    for (const char* damaged : { "", "{", "[]", "{\"cards\": 5}", "null", "{\"cards\": [" })
        EXPECT_TRUE(parse_phone_cards(damaged).empty()) << damaged;
}

TEST(PhoneProtocol, TheTvPagesStateSurvivesItsOwnEncoding)
{
    TvState full { "The Crown & <Anchor>", "#22c55e", "Pub Night", "SINGLE BINGO",
        { 0x1f, 0x3e0, 0x1ffffff }, 0, { { 12, "月亮代表我的心" }, { 11, "\"quoted\"\n" } },
        "月亮代表我的心", TvCheck { 7, titles25("t"), std::vector<bool>(25, false) },
        "192.168.1.20:8765", { "10", "01" }, "STAGE 1 OF 2", "PRIZE: £50 & <a drink>",
        "NEXT: BLACKOUT" };
    // With all marks false, a decoder that lost them and filled in false would still pass; one
    // true mark shows that values and places are kept.
    full.check->marked[12] = true;
    const TvState empty {};
    // The default state has to survive too, so a TV with nothing to show still gets a message it
    // can read.
    for (const TvState& state : { full, empty }) {
        const std::string text = encode(state);
        // An empty optional is unequal to any state, so a failed decode fails here without a check
        // of its own.
        EXPECT_EQ(decode_tv_state(text), state) << text;
    }
    // Of another type, or with a field of the wrong kind: nothing.
    for (const char* bad : { R"({"type": "state"})", R"({"type": "tv"})",
             R"({"type": "tv", "caption": "", "accent": "", "game": "", "pattern": "", "join": "",
                 "join_qr": [], "pattern_frames": [-1], "cells_anywhere": 0, "played": [],
                 "revealed": null, "check": null})",
             R"({"type": "tv", "caption": "", "accent": "", "game": "", "pattern": "", "join": "",
                 "join_qr": [], "pattern_frames": [], "cells_anywhere": 0, "played": [],
                 "revealed": 3, "check": null})",
             R"({"type": "tv", "caption": "", "accent": "", "game": "", "pattern": "", "join": "",
                 "join_qr": [], "pattern_frames": [], "cells_anywhere": 0, "played": [],
                 "revealed": null, "check": null, "prize": 5})" })
        EXPECT_FALSE(decode_tv_state(bad)) << bad;
}

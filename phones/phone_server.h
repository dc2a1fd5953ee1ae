// The phone server: the page, the join of a new card and the WebSocket that follows the round,
// served with Boost.Beast on a thread of its own. The console hands it the round's changes and
// answers its joins from any thread; it never waits for the console, nor the console for it.
#pragma once

#include "phones/phone_protocol.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tunelot::phones {

// Every bound the server keeps, each with its refusal.
struct PhoneLimits
{
    std::size_t header_bytes = 4096; // request line and headers: 431
    std::size_t body_bytes = 1024; // a request's body: 413
    std::size_t message_bytes = 4096; // a WebSocket message, fragments joined: close 1009
    double messages_per_second = 2; // a phone's messages, refilled at this rate …
    double message_burst = 10; // … up to this many at once: close 1008
    int connections_per_address = 16; // 429
    int connections_total = 5000; // 503
    int cards_per_address_per_minute = 4; // 429 to the join
    // Phone cards of one game, however many addresses ask: a hall's phones with room to spare
    // for reloads in private windows and phones that join twice (409 game_full).
    int cards_per_game = 5000;
    int joins_waiting = 4000; // joins handed to the console and not answered yet: 503
    int requests_per_connection = 100; // then the connection closes after its answer
    std::size_t queued_messages = 256; // a phone that reads nothing more is dropped
    // The whole of a request must arrive within this (slow senders): 408.
    std::chrono::milliseconds request_timeout { 10000 };
    // An HTTP connection with no request since, or a WebSocket whose peer answers no ping,
    // is closed.
    std::chrono::milliseconds idle_timeout { 20000 };
    // The WebSocket handshake, and the hello after it: close 1008.
    std::chrono::milliseconds handshake_timeout { 10000 };
    // A join the console has not answered within this: 503.
    std::chrono::milliseconds join_timeout { 10000 };
};

// The page's three resources, and the TV page's ("/tv": the guest screen, no card).
struct PhonePage
{
    std::string html;
    std::string js;
    std::string css;
    std::string tv_html;
    std::string tv_js;
    std::string tv_css;
};

// A card a phone can reach, by the hash of its secret.
struct ServedCard
{
    std::string hash;
    std::string game;
    long long number = 0;
    std::vector<std::string> titles;
};

// A card the console has just issued for a join, with the secret that opens it.
struct IssuedCard
{
    std::string secret;
    ServedCard card;
};

// What the server tells its owner. Called on the server's thread: each must be quick and must
// not call back into the server from within.
class PhoneServerEvents
{
public:
    virtual ~PhoneServerEvents() = default;
    // A phone asks for a new card of the game being played; answer with answer_join(id, …).
    virtual void join_requested(std::uint64_t id) = 0;
    // A phone claims bingo for its card. Told once until that card's verdict.
    virtual void claimed(const std::string& game, long long number) = 0;
    // Phones connected (WebSockets past their hello).
    virtual void phones_changed(int connected) = 0;
};

struct PhoneServerStats
{
    int connections = 0; // open TCP connections
    int phones = 0;
    int tv_pages = 0; // TV pages following the round (not phones)
    long long refusals = 0; // HTTP refusals and WebSocket closes for a broken limit or rule
};

class PhoneServer
{
public:
    struct Options
    {
        std::string bind_address = "::"; // every interface, IPv4 included
        std::uint16_t port = 0; // 0: the system chooses
        PhoneLimits limits;
        PhonePage page;
    };

    // Listens and starts the server's thread; nothing, and a readable reason in `error`, when
    // the port cannot be had.
    static std::unique_ptr<PhoneServer> start(
        Options options, PhoneServerEvents& events, std::string& error);
    // Tells every phone that phones are off, closes every connection (waiting at most a
    // second or two for the goodbyes) and ends the thread. No event is told after it starts.
    ~PhoneServer();
    PhoneServer(const PhoneServer&) = delete;
    PhoneServer& operator=(const PhoneServer&) = delete;

    std::uint16_t port() const;

    // From any thread; carried out on the server's thread in the order they were called.
    void set_cards(std::vector<ServedCard> cards); // every card a phone holds
    void answer_join(std::uint64_t id, std::optional<IssuedCard> issued); // nothing: no card
    void refuse_join(std::uint64_t id); // no card could be kept now: busy, try again
    // Another game (or the first); its cards are the ones that count from now on.
    // `shape`: how the phones picture and judge the pattern, and its stage.
    void set_round(std::string game, std::string pattern, std::vector<std::string> revealed,
        PatternShape shape = {});
    void title_revealed(std::string title);
    void pattern_changed(std::string pattern, PatternShape shape = {});
    void round_stopped();
    // A claim still in the console's list from before the server started (phones turned off
    // and on again): its phone is told it waits, and hears its verdict.
    void claim_waiting(std::string game, long long number);
    // The host's check of a card: told to its phone only when that phone claimed it, at once
    // or at its next hello when it has no connection just then.
    void verdict(std::string game, long long number, VerdictMessage verdict);
    void forget_cards(); // the master reset
    // The venue's name, the page's caption (empty: the page's own); told to every phone.
    void set_caption(std::string caption);
    // What the TV pages show, encoded (encode(TvState)): sent to every TV page, and to each
    // one that opens from now on.
    void set_tv_state(std::string encoded);

    PhoneServerStats stats() const;

    struct Impl;

private:
    explicit PhoneServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tunelot::phones

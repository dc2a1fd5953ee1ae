// Inside the phone server: the state its thread keeps (the round, the cards, the connections and
// the counts behind every limit) and the two kinds of connection. Only the server's own sources
// include this.
#pragma once

#include "phones/phone_server.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tunelot::phones {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Message = std::shared_ptr<const std::string>;

// Close codes of our own (the application range): the card was opened elsewhere.
inline constexpr std::uint16_t CLOSE_REPLACED = 4001;

class HttpSession;
class WsSession;
struct Hub;

// A connection that has not shown itself a phone's yet: an HTTP connection waiting for its
// request, a WebSocket waiting for its hello. When every connection is taken, the one of these
// that has waited longest makes room for a new one, so idle connections never lock phones out.
class Unproven
{
public:
    virtual ~Unproven() = default;
    // Gives up its connection's count at once and closes.
    virtual void make_room() = 0;

private:
    friend struct Hub;
    std::optional<std::list<Unproven*>::iterator> queued_;
};

// One open connection counted against its address and the total, for as long as it lives.
class ConnectionSlot
{
public:
    ConnectionSlot(std::shared_ptr<Hub> hub, net::ip::address peer);
    ~ConnectionSlot();
    ConnectionSlot(ConnectionSlot&&) = default;
    const net::ip::address& peer() const { return peer_; }

private:
    std::shared_ptr<Hub> hub_;
    net::ip::address peer_;
};

struct Hub : std::enable_shared_from_this<Hub>
{
    Hub(net::io_context& context, PhoneLimits l, PhonePage p)
        : ioc(context)
        , limits(l)
        , page(std::move(p))
    { }

    net::io_context& ioc;
    const PhoneLimits limits;
    const PhonePage page;
    PhoneServerEvents* events = nullptr; // null once the server is closing
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> sweep_timer;
    std::unique_ptr<net::steady_timer> accept_pause;
    bool stopping = false;
    bool finished = false; // the thread has ended: nothing may touch the io_context

    // The round.
    std::string game;
    std::string pattern;
    PatternShape shape;
    std::deque<std::string> revealed; // newest first
    std::string caption; // the venue's name; empty: the page's own
    Message state_message; // the state as sent after a hello; made again after each change
    Message tv_message; // what the TV pages show; none until the console has told it

    // Cards by the hash of their secret, and by game and number for the verdicts.
    std::unordered_map<std::string, ServedCard> cards;
    std::map<std::pair<std::string, long long>, std::string> card_by_number;
    std::unordered_map<std::string, int> cards_per_game;
    std::unordered_map<std::string, WsSession*> bound; // a card's connection
    std::unordered_set<std::string> claims_waiting; // cards whose claim the host has not judged
    // Verdicts judged while their phone had no connection, told at its next hello.
    std::unordered_map<std::string, Message> verdicts_owed;

    std::unordered_set<HttpSession*> http_sessions;
    std::unordered_set<WsSession*> ws_sessions;
    std::list<Unproven*> unproven; // oldest first
    std::unordered_map<net::ip::address, int> per_address;
    std::unordered_map<net::ip::address, std::deque<Clock::time_point>> cards_issued;
    std::uint64_t next_join = 1;
    // Joins waiting for the console; each holds its connection open until it is answered.
    std::unordered_map<std::uint64_t, std::shared_ptr<HttpSession>> joins;

    std::atomic<int> connections { 0 };
    std::atomic<int> phones { 0 };
    std::atomic<int> tv_pages { 0 };
    std::atomic<long long> refusals { 0 };

    void accept();
    void on_accept(boost::system::error_code ec, tcp::socket socket);
    void sweep();
    void shutdown();
    void stop_when_quiet();

    // Whether a new connection from peer may open (room made for it if need be); the refusal
    // status when not.
    std::optional<http::status> admit(const net::ip::address& peer);
    void wait_unproven(Unproven* connection);
    void proven(Unproven* connection);
    // Whether peer may have one more card now; records it when it may.
    bool take_card_budget(const net::ip::address& peer);

    // To every phone past its hello (TV pages hear only broadcast_tv).
    void broadcast(const Message& message);
    void broadcast_tv(const Message& message);
    Message state();
    void phones_changed(int delta);

    void add_card(ServedCard card);
    void forget_cards();
    // Whether the game being played has room for one more card besides the joins waiting.
    bool game_has_room() const;
    void set_round(std::string g, std::string p, PatternShape s, std::vector<std::string> titles);
    void unbind_if(WsSession* session);
};

class HttpSession final : public Unproven, public std::enable_shared_from_this<HttpSession>
{
public:
    HttpSession(tcp::socket socket, std::shared_ptr<Hub> hub, ConnectionSlot slot);
    ~HttpSession();
    void start();
    // Answers a connection that may not open, without reading it.
    static void refuse(tcp::socket socket, std::shared_ptr<Hub> hub, http::status status);
    void answer_join(const std::optional<IssuedCard>& issued);
    // The console could not keep a card for the join: try again shortly (503 busy).
    void refuse_join();
    // The sweep: the request has taken too long, or the connection idled too long.
    void check_deadline(Clock::time_point now);
    void close();
    void make_room() override;

private:
    using Request = http::request<http::string_body>;
    using Response = http::response<http::string_body>;

    void read();
    void on_read(boost::system::error_code ec);
    void handle(Request request);
    void join(const Request& request);
    void upgrade(Request request);
    void respond(http::status status, std::string body, std::string_view type, bool close);
    void refuse_with(http::status status, const char* reason, bool close);
    void on_written(boost::system::error_code ec, bool close);

    beast::tcp_stream stream_;
    std::shared_ptr<Hub> hub_;
    std::optional<ConnectionSlot> slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Response> response_;
    unsigned version_ = 11;
    bool keep_alive_ = false;
    bool reading_ = false;
    bool timed_out_ = false;
    bool evicted_ = false;
    bool waiting_join_ = false;
    std::uint64_t join_id_ = 0;
    int requests_ = 0;
    Clock::time_point deadline_;
};

class WsSession final : public Unproven, public std::enable_shared_from_this<WsSession>
{
public:
    WsSession(beast::tcp_stream stream, std::shared_ptr<Hub> hub, ConnectionSlot slot);
    ~WsSession();
    void accept(http::request<http::string_body> request);
    void send(const Message& message);
    // Sends what is queued, then closes with code.
    void close_after_queue(std::uint16_t code, std::string reason);
    void close_now(std::uint16_t code, const char* reason);
    void check_deadline(Clock::time_point now);
    bool said_hello() const { return hello_; }
    // A TV page: it follows the round's screen and may send nothing after its first message.
    bool watching() const { return watching_; }
    const std::string& card_hash() const { return hash_; }
    void unbind() { hash_.clear(); }
    // Another connection took its card over: it no longer counts as a phone, even while its
    // goodbye waits on a connection the Wi-Fi left half-open.
    void replaced();
    void make_room() override;

private:
    void read();
    void on_read(boost::system::error_code ec);
    void on_message(std::string_view text);
    void hello(const std::string& secret);
    void watch();
    void claim();
    void write_next();
    bool take_token();

    websocket::stream<beast::tcp_stream> ws_;
    std::shared_ptr<Hub> hub_;
    std::optional<ConnectionSlot> slot_;
    std::optional<http::request<http::string_body>> upgrade_;
    beast::flat_buffer in_;
    std::deque<Message> out_;
    bool writing_ = false;
    bool open_ = false;
    bool closing_ = false;
    bool hello_ = false;
    bool counted_ = false; // among the phones connected
    bool watching_ = false; // a TV page, counted among tv_pages
    std::optional<websocket::close_reason> close_after_;
    std::string hash_; // the card this connection holds, once bound
    Clock::time_point hello_deadline_;
    double tokens_ = 0;
    Clock::time_point refilled_;
};

} // namespace tunelot::phones

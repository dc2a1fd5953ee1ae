// A hall of phones against the console, all on loopback: 2,000 phones, each from an address of
// its own in 127.0.0.0/8, join in one burst (a card over HTTP, then the WebSocket and its
// hello); the console reveals titles and every phone's arrival time is taken; then the Wi-Fi
// "drops": every phone opens a new connection at once and says its hello again, the old ones
// left hanging; then a crowd of 5,000 connections that never say a word, from many addresses,
// takes every connection the console allows, and new phones join all the same. The console
// runs in phones_bench_host, a child process, whose memory is read from /proc and whose UI
// thread is probed by a 5 ms timer. Every loop is bounded in count and in time.
#include "phones/phone_protocol.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace tunelot::phones;

namespace {

// Sockets add up over the run: a phone that joins keeps its first WebSocket through the storm and
// opens a second, so 2,000 phones hold about 4,000. With the crowd's 5,000 and 200 late phones
// that makes some 9,200 descriptors in this process, which is why main raises the descriptor limit
// first.
constexpr int PHONES = 2000;
constexpr int REVEALS = 20;
constexpr int IDLE_CROWD = 5000; // from 12 to an address
constexpr int LATE_PHONES = 200; // joining through the crowd
// The limit of a single wait, not of the whole run; each call of run_until starts its own count.
constexpr auto STEP_LIMIT = std::chrono::seconds(60);

// The console's process and the two pipes to it. The talk is strictly by turns, a command line out
// and a reply line back, so a reply left unread would be taken for the answer to the next command.
struct Host
{
    pid_t pid = -1;
    FILE* to = nullptr;
    FILE* from = nullptr;

    // Blocks until the console writes a line. The newline stays in the text, and an empty string
    // means the pipe has ended, as when the child has exited.
    std::string line()
    {
        char buffer[256];
        return std::fgets(buffer, sizeof buffer, from) ? std::string(buffer) : std::string();
    }
    // The flush is needed because a stdio stream on a pipe is buffered: without it the command
    // would stay here while line() waits for its reply.
    void send(const std::string& command)
    {
        std::fputs((command + "\n").c_str(), to);
        std::fflush(to);
    }
    // Goes through the status file word by word until the key, then reads the number after it,
    // which the kernel gives in kB. Gives 0 when the file can't be read or has no such key.
    long rss_kb() const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                long kb = 0;
                status >> kb;
                return kb;
            }
        }
        return 0;
    }
};

// Starts the program with its stdin and stdout on two pipes: `in` carries commands to the child,
// `out` its replies. Each side closes the ends it doesn't use; if the parent kept out[1], reading
// from a console that had died would never come to an end.
Host start_host(const char* program)
{
    int in[2], out[2];
    Host host;
    if (pipe(in) != 0 || pipe(out) != 0)
        return host;
    host.pid = fork();
    if (host.pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[1]);
        close(out[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program, program, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without flushing the stdio buffers copied from
        // the parent; the parent then reads an empty first line and reports that the console did
        // not start.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    host.to = fdopen(in[1], "w");
    host.from = fdopen(out[0], "r");
    return host;
}

struct Bench;

// One phone: joins, opens its WebSocket, says hello, and notes when each message arrives.
class Phone : public std::enable_shared_from_this<Phone>
{
public:
    // The phone must be owned by a shared_ptr before join() or open_socket() is called, as both
    // use shared_from_this() to stay alive until their handlers have run. The io_context and the
    // Bench are held by reference and must outlive it.
    Phone(net::io_context& ioc, Bench& bench, int index);
    void join();
    void open_socket(); // a new WebSocket and its hello; an older one is left as it is

    long long number = 0;
    // Taken from the card that /join returns and sent in every hello, so a new connection is known
    // as the same phone. Still empty if the join failed, and the storm passes over such a phone.
    std::string secret;
    Clock::time_point card_at {};
    Clock::time_point back_at {};
    std::vector<std::pair<std::string, Clock::time_point>> heard;

private:
    void on_joined();
    void read(std::shared_ptr<websocket::stream<beast::tcp_stream>> ws);

    net::io_context& ioc_;
    Bench& bench_;
    tcp::endpoint source_;
    beast::tcp_stream http_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
    // Keeps every connection this phone has opened. Letting go of an old stream could close its
    // socket, and the console would then see an end instead of a connection left hanging.
    std::vector<std::shared_ptr<websocket::stream<beast::tcp_stream>>> sockets_;
    // Counts the WebSockets opened: 1 is the join, anything higher a reconnection. It decides
    // which counters a card or a failure goes to.
    int generation_ = 0;
};

// The tally shared by a group of phones. Handlers run only inside run_until, on the main thread,
// so plain integers are enough. `cards` counts answers over HTTP, `joined` the cards that come
// over a first WebSocket, and `back` those after a reconnection.
struct Bench
{
    unsigned short port = 0;
    int cards = 0;
    int joined = 0;
    int back = 0;
    int failures = 0;
    int heard_count = 0;
    int storm_failures = 0;
    std::map<std::string, int> why; // what went wrong, for the report
    void failed(const char* step, bool storm)
    {
        ++(storm ? storm_failures : failures);
        ++why[step];
    }
};

Phone::Phone(net::io_context& ioc, Bench& bench, int index)
    : ioc_(ioc)
    , bench_(bench)
    // 127.1.x.y: an address of its own, as each phone in a hall has.
    , source_(net::ip::make_address_v4(0x7F010000u + static_cast<unsigned>(1 + index)), 0)
    , http_(ioc)
{ }

void Phone::join()
{
    boost::system::error_code ec;
    http_.socket().open(tcp::v4(), ec);
    http_.socket().bind(source_, ec);
    // One deadline for connect, write and read together. It is shorter than STEP_LIMIT, so a stuck
    // join is counted as a failure before the wait for it gives up.
    http_.expires_after(std::chrono::seconds(30));
    request_ = { http::verb::post, "/join", 11 };
    request_.set(http::field::host, "127.0.0.1:" + std::to_string(bench_.port));
    request_.set(http::field::content_type, "application/json");
    request_.body() = "{}";
    request_.prepare_payload();
    http_.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bench_.port),
        [self = shared_from_this()](boost::system::error_code e) {
            if (e)
                return self->bench_.failed("join connect", false);
            http::async_write(
                self->http_, self->request_, [self](boost::system::error_code e2, size_t) {
                    if (e2)
                        return self->bench_.failed("join write", false);
                    http::async_read(self->http_, self->buffer_, self->response_,
                        [self](boost::system::error_code e3, size_t) {
                            if (e3)
                                return self->bench_.failed("join read", false);
                            self->on_joined();
                        });
                });
        });
}

// The HTTP connection is closed before the WebSocket opens, so a joined phone doesn't hold both.
// The body decides success: it must decode to a card, and the status only picks the name of the
// failure.
void Phone::on_joined()
{
    boost::system::error_code ignored;
    http_.socket().close(ignored);
    const auto message = decode_console_message(response_.body());
    if (!message || !std::holds_alternative<CardMessage>(*message))
        return bench_.failed(response_.result_int() == 503 ? "join 503" : "join refused", false);
    secret = std::get<CardMessage>(*message).secret;
    number = std::get<CardMessage>(*message).number;
    ++bench_.cards;
    open_socket();
}

void Phone::open_socket()
{
    auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(ioc_);
    sockets_.push_back(ws);
    // Copied into the handlers, so a failure is booked to the attempt it belongs to even if
    // generation_ has moved on since.
    const int generation = ++generation_;
    boost::system::error_code ec;
    tcp::socket& socket = beast::get_lowest_layer(*ws).socket();
    socket.open(tcp::v4(), ec);
    socket.bind(source_, ec);
    beast::get_lowest_layer(*ws).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), bench_.port),
        [self = shared_from_this(), ws, generation](boost::system::error_code e) {
            if (e)
                return self->bench_.failed("socket connect", generation > 1);
            ws->async_handshake("127.0.0.1:" + std::to_string(self->bench_.port), "/ws",
                [self, ws, generation](boost::system::error_code e2) {
                    if (e2)
                        return self->bench_.failed("handshake", generation > 1);
                    // The write doesn't copy the text, so the handler holds the shared string
                    // until the write is done.
                    auto hello = std::make_shared<std::string>(
                        encode(PhoneMessage { HelloMessage { self->secret } }));
                    ws->async_write(net::buffer(*hello),
                        [self, ws, hello, generation](boost::system::error_code e3, size_t) {
                            if (e3)
                                return self->bench_.failed("hello", generation > 1);
                            // A connection overtaken by a newer one before its hello went out is
                            // never read; it just stays open.
                            if (generation == self->generation_)
                                self->read(ws);
                        });
                });
        });
}

// Reads one message, then calls itself for the next, with a fresh buffer each time that the
// handler keeps alive. An error ends the chain without being counted as a failure.
void Phone::read(std::shared_ptr<websocket::stream<beast::tcp_stream>> ws)
{
    auto buffer = std::make_shared<beast::flat_buffer>();
    ws->async_read(
        *buffer, [self = shared_from_this(), ws, buffer](boost::system::error_code e, size_t) {
            if (e)
                return;
            // Taken before decoding, so the client's own parsing isn't part of the latency.
            const Clock::time_point now = Clock::now();
            const auto message = decode_console_message(beast::buffers_to_string(buffer->data()));
            if (message && std::holds_alternative<CardMessage>(*message)) {
                if (self->generation_ == 1) {
                    self->card_at = now;
                    ++self->bench_.joined;
                } else {
                    self->back_at = now;
                    ++self->bench_.back;
                }
            } else if (message && std::holds_alternative<RevealedMessage>(*message)) {
                self->heard.emplace_back(std::get<RevealedMessage>(*message).title, now);
                ++self->bench_.heard_count;
            }
            self->read(ws);
        });
}

// Runs the client's io_context until pred holds or the step's time is up; the seconds taken.
template <class P>
double run_until(net::io_context& ioc, P pred, Clock::duration limit = STEP_LIMIT)
{
    // The condition is tested between slices of about 5 ms, so a result can be that much too long.
    // A condition that is always false makes a plain pause during which the sockets are still
    // served.
    const Clock::time_point start = Clock::now();
    while (!pred() && Clock::now() - start < limit)
        ioc.run_for(std::chrono::milliseconds(5));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy. With 40,000 samples, p = 0.50 takes index 20,000; p = 1.0 would give 40,000,
// one past the end, and is held to 39,999, the largest.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

int main()
{
    // Done before the fork, so the console inherits both the raised limit and the ignored SIGPIPE.
    // Writing to a closed pipe then returns an error instead of ending the program.
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);

    Host host = start_host(TUNELOT_PHONES_HOST);
    const std::string first = host.line();
    Bench bench;
    if (std::sscanf(first.c_str(), "port %hu", &bench.port) != 1) {
        std::fprintf(stderr, "the console did not start: %s\n", first.c_str());
        return 1;
    }
    const long rss_before = host.rss_kb();
    host.send("stall");
    // This reply is read only to keep commands and replies in step; the figures reported come from
    // the second "stall" near the end.
    host.line();

    net::io_context ioc(1);
    std::vector<std::shared_ptr<Phone>> phones;
    for (int i = 0; i < PHONES; ++i)
        phones.push_back(std::make_shared<Phone>(ioc, bench, i));
    const Clock::time_point burst = Clock::now();
    for (auto& p : phones)
        p->join();
    // Counted from after the loop that starts the joins, whereas all_joined_s counts from before
    // it. Failures are part of the condition so that a refused phone doesn't hold the wait until
    // its limit.
    const double cards_s = run_until(ioc, [&] { return bench.cards + bench.failures >= PHONES; });
    run_until(ioc, [&] { return bench.joined + bench.failures >= PHONES; });
    const double all_joined_s = std::chrono::duration<double>(Clock::now() - burst).count();
    const long rss_after = host.rss_kb();

    // The reveals: each one reaches every phone before the next.
    std::vector<double> latencies;
    for (int r = 0; r < REVEALS; ++r) {
        const std::string title = "Hall Night song " + std::to_string(r + 1);
        // The total to wait for, not the new messages alone: with 2,000 phones joined and 4,000
        // messages heard, the wait ends at 6,000.
        const int expected = bench.heard_count + bench.joined;
        host.send("reveal " + title);
        long long at_ns = 0;
        std::sscanf(host.line().c_str(), "revealed %lld", &at_ns);
        run_until(ioc, [&] { return bench.heard_count >= expected; });
        // The console's number is read as steady-clock nanoseconds. That clock is common to all
        // processes on one Linux machine, so it can be subtracted from an arrival time taken here.
        const Clock::time_point at { std::chrono::nanoseconds(at_ns) };
        for (auto& p : phones) {
            for (auto& [t, when] : p->heard) {
                // `heard` holds the titles of earlier reveals too; the number in the title picks
                // out this one.
                if (t == title)
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(when - at).count());
            }
        }
    }

    // The Wi-Fi drops and comes back: every phone at once, on a new connection.
    const Clock::time_point storm = Clock::now();
    for (auto& p : phones) {
        if (!p->secret.empty())
            p->open_socket();
    }
    run_until(ioc, [&] { return bench.back + bench.storm_failures >= bench.joined; });
    const double storm_s = std::chrono::duration<double>(Clock::now() - storm).count();
    // The count the panel shows, once the console has taken the storm in: one per phone, the
    // hanging connections not counted again.
    run_until(
        ioc, [] { return false; }, std::chrono::milliseconds(300));
    host.send("phones");
    int shown = 0, counted = 0, connections = 0;
    std::sscanf(host.line().c_str(), "phones %d %d %d", &shown, &counted, &connections);

    // A crowd of connections that never say a word, 12 from each of many addresses.
    std::vector<std::unique_ptr<tcp::socket>> crowd;
    int crowd_connected = 0;
    for (int i = 0; i < IDLE_CROWD; ++i) {
        auto socket = std::make_unique<tcp::socket>(ioc);
        boost::system::error_code ec;
        socket->open(tcp::v4(), ec);
        socket->bind(
            tcp::endpoint(
                net::ip::make_address_v4(0x7F030000u + static_cast<unsigned>(1 + i / 12)), 0),
            ec);
        socket->async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), bench.port),
            [&crowd_connected](boost::system::error_code e) { crowd_connected += !e; });
        crowd.push_back(std::move(socket));
    }
    run_until(ioc, [&] { return crowd_connected >= IDLE_CROWD; });
    run_until(
        ioc, [] { return false; }, std::chrono::milliseconds(300));
    // A tally of its own, so the newcomers' joins and failures don't mix with the first group's.
    Bench late;
    late.port = bench.port;
    std::vector<std::shared_ptr<Phone>> newcomers;
    for (int i = 0; i < LATE_PHONES; ++i)
        newcomers.push_back(std::make_shared<Phone>(ioc, late, 70000 + i));
    const Clock::time_point through = Clock::now();
    for (auto& p : newcomers)
        p->join();
    run_until(ioc, [&] { return late.joined + late.failures >= LATE_PHONES; });
    const double through_s = std::chrono::duration<double>(Clock::now() - through).count();

    host.send("stall");
    double stall = 0, stall_cpu = 0;
    std::sscanf(host.line().c_str(), "stall %lf %lf", &stall, &stall_cpu);
    host.send("quit");
    int status = 0;
    waitpid(host.pid, &status, 0);

    std::printf("phones_connected: %d\n", bench.joined);
    std::printf("phones_failed: %d\n", bench.failures + bench.storm_failures);
    for (const auto& [step, count] : bench.why)
        std::printf("  failed at %s: %d\n", step.c_str(), count);
    std::printf("join_burst_cards_2000: %.2f s\n", cards_s);
    std::printf("join_burst_cards_and_sockets_2000: %.2f s\n", all_joined_s);
    std::printf("reveal_fanout_samples: %zu\n", latencies.size());
    std::printf("reveal_fanout_p50: %.1f ms\n", percentile(latencies, 0.50));
    std::printf("reveal_fanout_p99: %.1f ms\n", percentile(latencies, 0.99));
    std::printf("reveal_fanout_max: %.1f ms\n", percentile(latencies, 1.0));
    // The console's growth from before the first join to just after the burst, shared among the
    // joined phones: 40,000 KB over 2,000 phones would print 20.0 KB.
    std::printf("memory_per_phone: %.1f KB\n",
        bench.joined ? static_cast<double>(rss_after - rss_before) / bench.joined : 0.0);
    std::printf(
        "reconnect_storm_all_cards_back: %.2f s (%d of %d)\n", storm_s, bench.back, bench.cards);
    std::printf("phones_shown_after_the_storm: %d (server %d, connections %d)\n", shown, counted,
        connections);
    std::printf("idle_crowd_connected: %d of %d\n", crowd_connected, IDLE_CROWD);
    std::printf("late_phones_joined_through_the_crowd: %d of %d in %.2f s\n", late.joined,
        LATE_PHONES, through_s);
    for (const auto& [step, count] : late.why)
        std::printf("  failed at %s: %d\n", step.c_str(), count);
    std::printf("ui_thread_worst_stall: %.1f ms\n", stall);
    std::printf("ui_thread_worst_stall_cpu: %.1f ms\n", stall_cpu);
    // Only counted failures make the exit status 1; slow timings don't.
    return bench.failures + bench.storm_failures + late.failures == 0 ? 0 : 1;
}

// How long each host command holds the UI thread, the thread that also draws the TV. A probe
// timer fires every 5 ms on the UI thread while the guest screen is open at 1920 × 1080; the
// longest gap between two firings while a command runs, from the click until everything it
// left in the background has reported back, is the stall the room sees on the TV. The
// commands run on the real application object over a venue's stores: 20,000 songs, 50,000
// issued cards. Each is run several times; the worst and the median of the runs' worst stalls
// are reported. "bench_stalls phones" measures the commands with phones on alone;
// "bench_stalls phones-one-game" does so with all 50,000 cards in the game played, the venue's
// one big game, whose hall of phones joins after them; "bench_stalls hooks" measures the hook
// finder alone.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "bench/large_stores.h"
#include "bench/song_maker.h"
#include "bench/stall_probe.h"
#include "bench/tagged_folder.h"
#include "cards/card_batch.h"
#include "cards/card_store.h"
#include "cards/ui/cards_controller.h"
#include "common/settings.h"
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "guest/ui/guest_controller.h"
#include "library/library_store.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_notes_controller.h"
#include "phones/ui/phones_controller.h"
#include "playback/audio.h"
#include "playback/ui/playback_controller.h"
#include "round/round.h"
#include "tests/playback/loudness_signals.h"
#include "tools/structured_songs.h"
#include "verify/ui/host_forecast.h"
#include "verify/ui/verify_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

using namespace tunelot;
using tunelot::bench::StallProbe;

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// The host at the dialogs: every question answered yes, the queued texts, numbers and folders
// given in turn, messages and progress taken in silence.
class BenchDialogs final : public HostDialogs
{
public:
    std::deque<QString> texts, folders;
    std::deque<long long> numbers;
    int messages = 0;

    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    std::optional<QString> ask_text(
        QWidget*, const QString&, const QString&, const QString&) override
    {
        return take(texts);
    }
    std::optional<long long> ask_integer(
        QWidget*, const QString&, const QString&, long long, long long) override
    {
        if (numbers.empty())
            return std::nullopt;
        const long long n = numbers.front();
        numbers.pop_front();
        return n;
    }
    std::optional<QString> choose_folder(QWidget*) override { return take(folders); }
    void info(QWidget*, const QString&, const QString&) override { ++messages; }
    void warning(QWidget*, const QString&, const QString&) override { ++messages; }
    void error(QWidget*, const QString& title, const QString& text) override
    {
        ++messages;
        std::fprintf(stderr, "error box: %s: %s\n", qPrintable(title), qPrintable(text));
    }
    std::unique_ptr<HostProgress> begin_progress(QWidget*, const QString&) override
    {
        struct Quiet final : HostProgress
        {
            void update(long long, long long, const QString&) override { }
            bool cancelled() const override { return false; }
            void on_cancel(std::function<void()>) override { }
        };
        return std::make_unique<Quiet>();
    }

private:
    static std::optional<QString> take(std::deque<QString>& queue)
    {
        if (queue.empty())
            return std::nullopt;
        QString front = queue.front();
        queue.pop_front();
        return front;
    }
};

// A game of 200 songs of known form for the hook finder: ten short ones (45 s to 1½ min) of
// seeds it was not tuned on, each in 20 copies made songs of their own by a different last
// byte (so that none is known by another's content).
bool make_hook_songs(const QString& folder)
{
    for (int seed = 0; seed < 10; ++seed) {
        const songs::SongPlan plan
            = songs::plan_song(23001 + std::uint32_t(seed), songs::Length::Short);
        const songs::Format format = songs::Format(seed % 3);
        const QString made = QStringLiteral("%1/made_%2.%3")
                                 .arg(folder)
                                 .arg(seed)
                                 .arg(QLatin1String(songs::format_extension(format)));
        if (!songs::write_song(plan, format, made.toStdString()))
            return false;
        QFile in(made);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = in.readAll();
        in.close();
        in.remove();
        QDir().mkpath(folder + QStringLiteral("/game"));
        for (int copy = 0; copy < 20; ++copy) {
            QFile out(QStringLiteral("%1/game/%2_%3.%4")
                          .arg(folder)
                          .arg(copy)
                          .arg(seed)
                          .arg(QLatin1String(songs::format_extension(format))));
            if (!out.open(QIODevice::WriteOnly)
                || out.write(bytes + QByteArray(1 + copy, char(copy))) <= 0)
                return false;
        }
    }
    return true;
}

// Runs the event loop until done() holds and at least 100 ms have passed, or `limit_ms` has;
// false, and said, when the time ran out first.
bool run_until(
    const std::function<bool()>& done, qint64 limit_ms = 60000, const char* what = nullptr)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    check.setInterval(1);
    bool finished = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (clock.elapsed() >= 100 && done()) {
            finished = true;
            loop.quit();
        } else if (clock.elapsed() > limit_ms) {
            std::fprintf(stderr, "bench_stalls: %s did not finish within %lld s\n",
                what ? what : "a command", static_cast<long long>(limit_ms / 1000));
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    return finished;
}

// A song of `copies` times the 4-second fixture, remuxed into one MP4 (AAC) file.
bool make_long_m4a(const QString& source, const QString& target, int copies)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(source).constData(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(in, nullptr);
    const int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVFormatContext* out = nullptr;
    avformat_alloc_output_context2(&out, nullptr, "ipod", QFile::encodeName(target).constData());
    if (audio < 0 || !out)
        return false;
    AVStream* in_stream = in->streams[audio];
    AVStream* out_stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar);
    out_stream->codecpar->codec_tag = 0;
    out_stream->time_base = in_stream->time_base;
    bool ok = avio_open(&out->pb, QFile::encodeName(target).constData(), AVIO_FLAG_WRITE) >= 0
        && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    int64_t shift = 0;
    for (int copy = 0; ok && copy < copies; ++copy) {
        avformat_seek_file(in, audio, INT64_MIN, 0, INT64_MAX, 0);
        int64_t first = AV_NOPTS_VALUE, end = 0;
        while (ok && av_read_frame(in, packet) >= 0) {
            if (packet->stream_index == audio) {
                if (first == AV_NOPTS_VALUE)
                    first = packet->dts;
                end = std::max(end, packet->dts + packet->duration);
                packet->pts += shift;
                packet->dts += shift;
                av_packet_rescale_ts(packet, in_stream->time_base, out_stream->time_base);
                packet->stream_index = 0;
                packet->pos = -1;
                ok = av_interleaved_write_frame(out, packet) >= 0;
            }
            av_packet_unref(packet);
        }
        shift += end - first;
    }
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    return ok;
}

// A 4-minute m4a song of quiet, sharp-peaked music-like sound (-23 LUFS), which LEVEL raises
// by 9 dB through the limiter: the costliest song to level.
bool make_quiet_song(const QString& path)
{
    const std::vector<std::int16_t> loop = testing::make_signal(testing::Signal::Music, -23, 16);
    const auto frames = std::int64_t(loop.size() / 2);
    return bench::make_song(path.toStdString(), "ipod", "aac", std::int64_t(240) * 44100,
        [&](std::int64_t frame, int channel) {
            return loop[std::size_t(frame % frames) * 2 + std::size_t(channel)] / 32768.0;
        });
}

// The phones that join while the host plays on.
constexpr int PHONES_IN_THE_ROOM = 300;
// The phones of a hall at the moment of a win: bursts of claims of these sizes, one after
// another, each from the first phones of the hall.
constexpr int PHONES_IN_THE_HALL = 2000;
constexpr int CLAIM_BURSTS[] = { 300, 1000, 2000 };
// Phones of a hall join together, as guests scan the join code at once; at most this many are
// on their way at a time (a hall's Wi-Fi lets a few dozen through at once).
constexpr int JOINS_AT_ONCE = 64;
// The most one phone's join may take, from its connection to its hello (the console answers a
// join only once its card is on the disk, and a hall's joins queue for that).
constexpr auto JOIN_LIMIT = std::chrono::seconds(30);
// The most a hall's whole join burst may take before the bench goes on without the rest.
constexpr int HALL_JOIN_LIMIT_MS = 180000;

// The n-th phone's address: one of its own in 127.0.0.0/8, as in a hall.
std::string phone_address(int n)
{
    return "127.0." + std::to_string(1 + n / 200) + "." + std::to_string(1 + n % 200);
}

// Phones that follow the round as a browser does: each joins (a card over HTTP), opens its
// WebSocket, says its hello, and then keeps reading what the console sends (and so answers its
// pings, which keeps the connection open). All of them on one thread of their own, every step
// asynchronous and bounded by the phone's join limit, so that nothing waits on the console
// without an end.
class Hall
{
public:
    Hall()
        : work_(ioc_.get_executor())
        , thread_([this] { ioc_.run(); })
    { }
    ~Hall()
    {
        net::post(ioc_, [this] {
            for (auto& phone : phones_)
                phone->close();
        });
        // The reads end with their sockets, and the thread with its last handler.
        work_.reset();
        thread_.join();
    }
    // Phones that joined and said their hello, those that failed or ran out of time, and all.
    int joined() const { return joined_; }
    int failed() const { return failed_; }
    int asked() const { return asked_; }
    bool settled() const { return joined_ + failed_ >= asked_; }

    // Phones first..last join, each from its own address, at most JOINS_AT_ONCE at a time;
    // settled() once each has joined or given up.
    void join(unsigned short port, int first, int last)
    {
        asked_ += last - first;
        net::post(ioc_, [this, port, first, last] {
            for (int n = first; n < last; ++n)
                waiting_.push_back(std::make_unique<Phone>(ioc_, port, phone_address(n)));
            start_joins();
        });
    }

    // How long each phone that joined waited for its card, in ms; after settled().
    std::vector<double> join_waits() const
    {
        std::vector<double> waits;
        for (const auto& phone : phones_)
            if (phone->joined)
                waits.push_back(phone->card_wait_ms);
        return waits;
    }
    // What went wrong, step by step, for the report; after settled().
    std::map<std::string, int> failures() const
    {
        std::map<std::string, int> why;
        for (const auto& phone : phones_)
            if (!phone->failure.empty())
                ++why[phone->failure];
        return why;
    }

    // The first `count` phones that joined press BINGO!, all at once; how many pressed.
    size_t claim(size_t count)
    {
        static const std::string claim
            = phones::encode(phones::PhoneMessage(phones::ClaimMessage {}));
        size_t pressed = 0;
        for (size_t n = 0; n < phones_.size() && pressed < count; ++n) {
            Phone* phone = phones_[n].get();
            if (!phone->joined)
                continue;
            ++pressed;
            net::post(ioc_, [phone] {
                phone->ws.async_write(net::buffer(claim), [](boost::system::error_code, size_t) {});
            });
        }
        return pressed;
    }

private:
    struct Phone
    {
        Phone(net::io_context& ioc, unsigned short to, std::string from)
            : port(to)
            , source(std::move(from))
            , http(ioc)
            , ws(ioc)
            , deadline(ioc)
        { }
        void close()
        {
            boost::system::error_code ignored;
            http.socket().close(ignored);
            beast::get_lowest_layer(ws).socket().close(ignored);
            deadline.cancel();
        }

        unsigned short port;
        std::string source;
        beast::tcp_stream http;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
        websocket::stream<beast::tcp_stream> ws;
        net::steady_timer deadline;
        std::string hello;
        beast::flat_buffer in;
        std::chrono::steady_clock::time_point asked_at;
        double card_wait_ms = 0;
        bool joined = false;
        bool over = false; // joined or given up
        std::string failure; // the step that failed, or "timed out"
    };

    // From the hall's thread only, as every handler below.
    void start_joins()
    {
        while (on_the_way_ < JOINS_AT_ONCE && !waiting_.empty()) {
            phones_.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
            ++on_the_way_;
            begin(phones_.back().get());
        }
    }
    void done(Phone* phone, const char* failure)
    {
        phone->over = true;
        if (failure) {
            if (phone->failure.empty())
                phone->failure = failure;
            phone->close();
            ++failed_;
        } else {
            phone->joined = true;
            phone->deadline.cancel();
            ++joined_;
        }
        --on_the_way_;
        start_joins();
    }
    static bool bind_to(tcp::socket& socket, const std::string& source)
    {
        boost::system::error_code ec;
        socket.open(tcp::v4(), ec);
        if (!ec)
            socket.bind(tcp::endpoint(net::ip::make_address(source), 0), ec);
        return !ec;
    }
    void begin(Phone* phone)
    {
        // The one bound on the whole join: past it every step still on its way is cancelled
        // with its socket, and its handler reports the phone as timed out.
        phone->deadline.expires_after(JOIN_LIMIT);
        phone->deadline.async_wait([phone](boost::system::error_code ec) {
            if (!ec && !phone->over) {
                phone->failure = "timed out";
                boost::system::error_code ignored;
                phone->http.socket().close(ignored);
                beast::get_lowest_layer(phone->ws).socket().close(ignored);
            }
        });
        if (!bind_to(phone->http.socket(), phone->source))
            return done(phone, "join bind");
        phone->request = { http::verb::post, "/join", 11 };
        phone->request.set(http::field::host, "127.0.0.1:" + std::to_string(phone->port));
        phone->request.set(http::field::content_type, "application/json");
        phone->request.body() = "{}";
        phone->request.prepare_payload();
        phone->asked_at = std::chrono::steady_clock::now();
        phone->http.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), phone->port),
            [this, phone](boost::system::error_code ec) {
                if (ec)
                    return done(phone, "join connect");
                http::async_write(phone->http, phone->request,
                    [this, phone](boost::system::error_code e, size_t) {
                        if (e)
                            return done(phone, "join write");
                        http::async_read(phone->http, phone->buffer, phone->response,
                            [this, phone](boost::system::error_code e2, size_t) {
                                if (e2)
                                    return done(phone, "join read");
                                card_came(phone);
                            });
                    });
            });
    }
    void card_came(Phone* phone)
    {
        phone->card_wait_ms = std::chrono::duration<double, std::milli>(
            std::chrono::steady_clock::now() - phone->asked_at)
                                  .count();
        boost::system::error_code ignored;
        phone->http.socket().close(ignored);
        const auto message = phones::decode_console_message(phone->response.body());
        if (!message || !std::holds_alternative<phones::CardMessage>(*message))
            return done(
                phone, phone->response.result_int() == 503 ? "join refused (503)" : "join refused");
        phone->hello = phones::encode(phones::PhoneMessage(
            phones::HelloMessage { std::get<phones::CardMessage>(*message).secret }));
        tcp::socket& socket = beast::get_lowest_layer(phone->ws).socket();
        if (!bind_to(socket, phone->source))
            return done(phone, "socket bind");
        socket.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), phone->port),
            [this, phone](boost::system::error_code ec) {
                if (ec)
                    return done(phone, "socket connect");
                phone->ws.async_handshake("127.0.0.1:" + std::to_string(phone->port), "/ws",
                    [this, phone](boost::system::error_code e) {
                        if (e)
                            return done(phone, "handshake");
                        phone->ws.async_write(net::buffer(phone->hello),
                            [this, phone](boost::system::error_code e2, size_t) {
                                if (e2)
                                    return done(phone, "hello");
                                done(phone, nullptr);
                                read(phone);
                            });
                    });
            });
    }
    static void read(Phone* phone)
    {
        phone->ws.async_read(phone->in, [phone](boost::system::error_code ec, size_t) {
            phone->in.consume(phone->in.size());
            if (!ec)
                read(phone);
        });
    }

    net::io_context ioc_;
    net::executor_work_guard<net::io_context::executor_type> work_;
    // Touched on the hall's thread only, but for the counts, which the bench reads.
    std::deque<std::unique_ptr<Phone>> waiting_;
    std::vector<std::unique_ptr<Phone>> phones_;
    int on_the_way_ = 0;
    std::atomic<int> joined_ = 0, failed_ = 0;
    int asked_ = 0;
    std::thread thread_;
};

struct Figures
{
    std::string name;
    std::vector<double> worst;
};

void report(const Figures& f)
{
    std::vector<double> sorted = f.worst;
    std::sort(sorted.begin(), sorted.end());
    std::printf("stall_%s_worst: %.1f ms\n", f.name.c_str(), sorted.back());
    std::printf("stall_%s_median: %.1f ms\n", f.name.c_str(), sorted[sorted.size() / 2]);
}

// The figures with phones on; the waits are each phone's, from its join to its card.
struct PhoneFigures
{
    Figures join { "phones_on_300_phones_join", {} };
    Figures hall_join { "phones_on_2000_phones_join", {} };
    Figures next { "phones_on_next_song_m4a", {} };
    Figures print { "phones_on_generate_500_sheets", {} };
    Figures verify { "phones_on_verify_card_50k_cards", {} };
    std::vector<Figures> claims;
    Figures claims_verdict { "phones_on_a_verdict_with_the_burst_waiting", {} };
    std::vector<double> join_waits, hall_join_waits;

    PhoneFigures()
    {
        for (const int burst : CLAIM_BURSTS)
            claims.push_back({ "phones_on_" + std::to_string(burst) + "_claims_at_once", {} });
    }
};

// How many phones joined, what went wrong for the others, and their waits for their cards.
void report_joins(const char* name, const Hall& hall, std::vector<double>& waits)
{
    std::printf("%s: %d of %d\n", name, hall.joined(), hall.asked());
    for (const auto& [step, count] : hall.failures())
        std::printf("  failed at %s: %d\n", step.c_str(), count);
    waits = hall.join_waits();
}

void report_waits(const char* name, std::vector<double> waits)
{
    if (waits.empty())
        return;
    std::sort(waits.begin(), waits.end());
    std::printf("%s_card_wait_median: %.0f ms\n", name, waits[waits.size() / 2]);
    std::printf("%s_card_wait_worst: %.0f ms\n", name, waits.back());
}

// Headless, the screen is the TV's: 1920 × 1080, as the guest screen's background is scaled to
// the screen's size.
void use_a_tv_sized_screen(const QString& config_file)
{
    if (!qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    QFile config(config_file);
    if (config.open(QIODevice::WriteOnly))
        config.write(R"({"screens": [{"name": "TV", "x": 0, "y": 0, "width": 1920, )"
                     R"("height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config_file));
}

// The stores: the venue's 20,000 songs in 200 games and 50,000 cards, plus "Big Night", one
// game of 20,000 songs, and "Long Songs", whose songs are 4-minute m4a files. The key of the
// first game with cards, or nothing when a file could not be written. With `one_game` every
// card is of that first game.
std::optional<QString> write_stores(
    const ProgramPaths& paths, const QString& long_song, const QString& quiet_song, bool one_game)
{
    GamesLibrary library = bench::large_library();
    const CardDatabase cards = bench::large_card_store(library, one_game);
    auto big = std::make_shared<SongList>();
    for (int i = 0; i < 20000; ++i)
        big->push_back(
            { QStringLiteral("/music/big/%1.mp3").arg(i), QStringLiteral("Big %1").arg(i) });
    library.insert_or_assign(QStringLiteral("Big Night"), big);
    // Each song a file of its own: a song decoded ahead for its place in the queue is not
    // taken for another.
    auto long_songs = std::make_shared<SongList>();
    for (int i = 0; i < 8; ++i) {
        const QString copy = long_song + QStringLiteral(".%1.m4a").arg(i);
        if (!QFile::copy(long_song, copy))
            return std::nullopt;
        long_songs->push_back({ copy, QStringLiteral("Long Song %1").arg(i) });
    }
    library.insert_or_assign(QStringLiteral("Long Songs"), long_songs);
    auto quiet_songs = std::make_shared<SongList>();
    quiet_songs->push_back({ quiet_song, QStringLiteral("Quiet Song") });
    library.insert_or_assign(QStringLiteral("Quiet Songs"), quiet_songs);
    if (!save_library_file(paths.library_file, library)
        || !save_cards_file(paths.cards_file, cards))
        return std::nullopt;
    return cards.keys().front();
}

// The stores of a hall's night: "Hall Night", 40 songs (the 4-minute m4a songs over again, each
// title its own) and 50,000 cards of it, as a print of 25,000 sheets would draw them.
bool write_hall_stores(const ProgramPaths& paths, const QString& long_song)
{
    GamesLibrary library;
    auto songs = std::make_shared<SongList>();
    for (int i = 0; i < 40; ++i) {
        const QString copy = long_song + QStringLiteral(".hall%1.m4a").arg(i % 8);
        if (!QFile::exists(copy) && !QFile::copy(long_song, copy))
            return false;
        songs->push_back({ copy, QStringLiteral("Hall Song %1").arg(i) });
    }
    library.insert_or_assign(QStringLiteral("Hall Night"), songs);
    CardDatabase cards;
    GameCards& hall = cards[QStringLiteral("Hall Night")];
    QRandomGenerator random(13);
    CardTitleDraw draw(songs->size());
    for (int n = 1; n <= 50000; ++n) {
        CardRecord titles;
        for (const size_t position : draw.next(random))
            titles.append((*songs)[position].title);
        hall.insert_or_assign(QString::number(n), std::move(titles));
    }
    return save_library_file(paths.library_file, library)
        && save_cards_file(paths.cards_file, cards);
}

// The application over the stores with the guest screen open, and the commands measured on it.
class StallBench
{
public:
    explicit StallBench(const ProgramPaths& paths)
        : app_(&window_, paths, &dialogs_)
    {
        window_.show();
        app_.cards().set_document_opener([](const QString&) { return true; });
        app_.settings().update([](Settings& s) {
            s.start_offset = WholeSetting::from_text(QStringLiteral("0"));
            s.play_duration = WholeSetting::from_text(QStringLiteral("600"));
        });
        app_.guest().open_second_screen();
        app_.guest().second_window()->resize(1920, 1080);
    }
    bool audio() const { return app_.audio_enabled(); }

    void m4a_songs(Figures& after_delete, Figures& after_selection)
    {
        for (int run = 0; run < 3; ++run) {
            // After "DELETE TRACK" of the song queued next.
            select(QStringLiteral("Long Songs"));
            run_until(idle());
            app_.library().song_list()->clearSelection();
            app_.library()
                .song_list()
                ->topLevelItem(app_.round().play_queue().front())
                ->setSelected(true);
            button("btn_delete_track")->click();
            run_until(idle());
            measure(
                after_delete, [this] { button("btn_next")->click(); }, started(next_title()));
            // Right after the game's selection.
            select(QStringLiteral("Long Songs"));
            measure(
                after_selection, [this] { button("btn_next")->click(); }, started(next_title()));
            app_.playback().stop_sound();
        }
    }

    // A quiet 4-minute song, decoded, measured and raised through the limiter ahead of its
    // start, right after its game is chosen: from the choice until its clip is ready. The file
    // is touched before each run, so each is measured afresh. `ready` gets how long that took.
    void measured_song(Figures& figures, std::vector<double>& ready, const QString& path)
    {
        for (int run = 0; run < 3; ++run) {
            QFile song(path);
            if (song.open(QIODevice::ReadWrite))
                song.setFileTime(QDateTime::currentDateTime().addSecs(run + 1),
                    QFileDevice::FileModificationTime);
            song.close();
            QElapsedTimer clock;
            std::optional<double> ready_ms;
            measure(
                figures,
                [this, &clock] {
                    clock.start();
                    select(QStringLiteral("Quiet Songs"));
                },
                [this, &clock, &ready_ms] {
                    const ClipJob* job = app_.playback().music()->clips().prefetched();
                    if (job && job->is_ready() && !ready_ms)
                        ready_ms = double(clock.elapsed());
                    return ready_ms.has_value();
                });
            ready.push_back(ready_ms.value_or(-1));
        }
    }

    void print(Figures& figures)
    {
        for (int run = 0; run < 3; ++run) {
            select(bench::game_name(1));
            dialogs_.numbers = { 500 };
            const int before = dialogs_.messages;
            measure(
                figures, [this] { button("btn_generate_cards")->click(); },
                [this, before] { return idle()() && dialogs_.messages > before; });
        }
    }

    void big_game(Figures& selection, Figures& deletion)
    {
        for (int run = 0; run < 3; ++run)
            measure(
                selection, [this] { select(QStringLiteral("Big Night")); }, idle());
        for (int run = 0; run < 5; ++run) {
            app_.library().song_list()->clearSelection();
            app_.library().song_list()->topLevelItem(run * 7)->setSelected(true);
            measure(
                deletion, [this] { button("btn_delete_track")->click(); }, idle());
        }
    }

    void add_folder(Figures& figures, const QString& folder)
    {
        for (int run = 0; run < 3; ++run) {
            const QString name = QStringLiteral("Imported %1").arg(run);
            dialogs_.folders = { folder };
            dialogs_.texts = { name };
            measure(
                figures, [this] { button("btn_add_folder")->click(); },
                [this, name] {
                    return idle()() && app_.library().game_selector()->currentText() == name;
                });
        }
    }

    // The hook finder over a game of 200 songs after its import, from the click on
    // "+ ADD FOLDER" until the last song's start is proposed in the song list; then the same
    // folder again, answered from the cache.
    void hook_finder(Figures& analysed, Figures& cached, const QString& folder)
    {
        for (Figures* figures : { &analysed, &cached }) {
            const QString name = figures == &analysed ? QStringLiteral("Hook Night")
                                                      : QStringLiteral("Hook Night Again");
            dialogs_.folders = { folder };
            dialogs_.texts = { name };
            QElapsedTimer clock;
            measure(
                *figures,
                [this, &clock] {
                    clock.start();
                    button("btn_add_folder")->click();
                },
                [this, name] {
                    return idle()() && app_.library().game_selector()->currentText() == name
                        && !app_.notes().finding();
                });
            int proposed = 0;
            for (const SongEntry& song : *app_.round().songs())
                proposed += app_.notes().note_of(song.file).found.has_value();
            std::printf("%s: %d of %zu songs with a start found, in %.1f s\n",
                figures->name.c_str(), proposed, app_.round().songs()->size(),
                clock.nsecsElapsed() / 1e9);
        }
    }

    // Waits for the hook finder to end its work (begun by the imports above), so that it does
    // not share the processor with the measures that follow.
    void finder_done()
    {
        // Minutes for the 2,000 files of the imports above: longer than any command may take.
        QElapsedTimer clock;
        clock.start();
        while (app_.notes().finding() && clock.elapsed() < 20 * 60 * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    void verify(Figures& figures, const QString& game)
    {
        select(game);
        app_.verify().show_bingo_popup();
        auto* verify
            = app_.verify().pop()->findChild<QPushButton*>(QStringLiteral("btn_verify_card"));
        for (int run = 0; run < 5; ++run) {
            app_.verify().card_entry()->setText(QString::number(100 + run * 400));
            const int before = dialogs_.messages;
            measure(
                figures, [verify] { verify->click(); },
                [this, before] { return dialogs_.messages > before; });
        }
        app_.verify().pop()->close();
    }

    // With phones on (on the loopback address): a room of phones joining in one burst, each
    // then following the round on its WebSocket, while the host plays, prints and verifies.
    // Each phone is an address of its own, as in a hall.
    void with_phones(PhoneFigures& f, const QString& game_with_cards)
    {
        app_.phones().listen_on(QStringLiteral("127.0.0.1"), { 0 });
        button("btn_phones")->click();
        if (!app_.phones().is_on())
            return;
        select(game_with_cards);
        run_until(idle());
        const GameCards* cards = app_.card_store().cards().find(game_with_cards);
        std::printf("cards_of_the_game_played: %zu\n", cards ? cards->size() : size_t(0));
        const unsigned short port = app_.phones().port();
        Hall room;
        measure(
            f.join, [&] { room.join(port, 0, PHONES_IN_THE_ROOM); },
            [&] { return room.settled() && idle()(); }, HALL_JOIN_LIMIT_MS, "the room's joins");
        report_joins("phones_joined_in_the_room", room, f.join_waits);
        print(f.print);
        verify(f.verify, game_with_cards);
        claim_bursts(f, port);
        select(QStringLiteral("Long Songs"));
        run_until(idle());
        for (int run = 0; run < 3; ++run)
            measure(
                f.next, [this] { button("btn_next")->click(); }, started(next_title()));
        app_.playback().stop_sound();
        button("btn_phones")->click();
        run_until(idle());
    }

    // The moment of a win in a hall: a hall of 2,000 phones with cards of the game being played
    // (the room's cards ended when printing chose another game) joins in one burst, then bursts
    // of BINGO! presses at once, each from the first phones of the hall, from the first press
    // until every claim is in the console's list. Between bursts the host judges every claim,
    // so that the next burst's phones may claim again.
    void claim_bursts(PhoneFigures& f, unsigned short port)
    {
        Hall hall;
        measure(
            f.hall_join,
            [&] { hall.join(port, PHONES_IN_THE_ROOM, PHONES_IN_THE_ROOM + PHONES_IN_THE_HALL); },
            [&] { return hall.settled() && idle()(); }, HALL_JOIN_LIMIT_MS, "the hall's joins");
        report_joins("phones_in_the_hall", hall, f.hall_join_waits);
        phones::PhonesController& phones = app_.phones();
        for (size_t b = 0; b < f.claims.size(); ++b) {
            size_t burst = 0;
            const bool all_in = measure(
                f.claims[b], [&hall, &burst, b] { burst = hall.claim(size_t(CLAIM_BURSTS[b])); },
                [&] { return burst > 0 && size_t(phones.claims().size()) >= burst; }, 60000,
                "a burst of claims");
            std::printf("claims_in_the_list_after_%zu: %lld%s\n", burst,
                static_cast<long long>(phones.claims().size()), all_in ? "" : " (not all came)");
            if (phones.claims().isEmpty())
                continue;
            // The host's verdict on the oldest claim, the hall's claims in the list.
            const phones::PhoneClaim first = phones.claims().front();
            measure(
                f.claims_verdict,
                [&] { phones.verdict(first.game, first.number, false, QStringLiteral("No Win")); },
                idle());
            const QList<phones::PhoneClaim> waiting = phones.claims();
            for (const phones::PhoneClaim& claim : waiting)
                phones.verdict(claim.game, claim.number, false, QStringLiteral("No Win"));
            run_until(idle());
        }
    }

    // A hall's game of 50,000 cards: chosen (its cards indexed off the UI thread, then its first
    // forecast), and "NEXT SONG >>" with the forecast beside the board made again at each song,
    // until the new figures show. `ready` gets each song's time from the click to its forecast.
    void hall(Figures& selection, Figures& next, std::vector<double>& ready)
    {
        HostForecast& forecast = app_.verify().forecast();
        const auto forecast_shown = [this, &forecast] {
            return !app_.verify().board_pending() && !forecast.pending() && forecast.shown();
        };
        measure(
            selection, [this] { select(QStringLiteral("Hall Night")); }, forecast_shown);
        int updates = 0;
        const QMetaObject::Connection counting
            = QObject::connect(&forecast, &HostForecast::updated, [&updates] { ++updates; });
        for (int run = 0; run < 5; ++run) {
            const int before = updates;
            QElapsedTimer clock;
            const QString title = next_title();
            measure(
                next,
                [this, &clock] {
                    clock.start();
                    button("btn_next")->click();
                },
                [&] {
                    const bool done = started(title)() && updates > before && forecast_shown();
                    if (done && ready.size() <= size_t(run))
                        ready.push_back(double(clock.elapsed()));
                    return done;
                });
        }
        QObject::disconnect(counting);
        app_.playback().stop_sound();
    }

    void tv_and_reset(Figures& open_tv, Figures& reset)
    {
        for (int run = 0; run < 3; ++run) {
            app_.guest().close_second_screen();
            measure(
                open_tv, [this] { button("btn_open_tv")->click(); }, idle());
        }
        app_.guest().second_window()->resize(1920, 1080);
        measure(
            reset, [this] { button("btn_master_reset")->click(); }, idle());
    }

private:
    QPushButton* button(const char* name)
    {
        return window_.findChild<QPushButton*>(QLatin1String(name));
    }
    void select(const QString& game)
    {
        QComboBox* selector = app_.library().game_selector();
        selector->setCurrentIndex(selector->findText(game));
        app_.library().on_game_selected();
    }
    QString next_title() const
    {
        return (*app_.round().songs())[size_t(app_.round().play_queue().front())].title;
    }
    std::function<bool()> idle()
    {
        return [this] { return !app_.background_work_pending(); };
    }
    std::function<bool()> started(const QString& title)
    {
        return [this, title] {
            return app_.round().current_song() == title && app_.round().is_playing();
        };
    }
    // The worst gap from the click until done() holds (or the time ran out: false).
    bool measure(Figures& f, const std::function<void()>& act, const std::function<bool()>& done,
        qint64 limit_ms = 60000, const char* what = nullptr)
    {
        run_until([] { return true; }); // whatever came before has settled
        probe_.begin();
        QTimer::singleShot(0, act);
        const bool finished = run_until(done, limit_ms, what);
        f.worst.push_back(probe_.end_ms());
        return finished;
    }

    BenchDialogs dialogs_;
    QMainWindow window_;
    TavixBingoApp app_;
    StallProbe probe_;
};

// The hall's night, in a home of its own: the console over its stores, the game chosen and its
// songs played with the forecast running.
bool hall_night(const QString& long_song)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const std::optional<ProgramPaths> paths
        = settle_program_paths(QStringLiteral(TUNELOT_SOURCE_DIR "/resources"));
    if (!paths || !write_hall_stores(*paths, long_song)) {
        std::fprintf(stderr, "bench_stalls: could not write the hall's stores\n");
        return false;
    }
    StallBench bench(*paths);
    Figures selection { "select_game_50k_cards_with_forecast", {} };
    Figures next { "next_song_50k_cards_with_forecast", {} };
    std::vector<double> ready;
    bench.hall(selection, next, ready);
    report(selection);
    report(next);
    if (!ready.empty())
        std::printf("forecast_50k_cards_shown_after_next_song: %.0f ms (worst of %zu)\n",
            *std::max_element(ready.begin(), ready.end()), ready.size());
    return true;
}

// The hook finder's night alone.
bool hook_night(StallBench& bench, const QString& hook_dir)
{
    Figures hooks { "hook_finder_200_songs_after_import", {} };
    Figures hooks_cached { "hook_finder_200_songs_from_the_cache", {} };
    if (!make_hook_songs(hook_dir))
        return false;
    bench.hook_finder(hooks, hooks_cached, hook_dir);
    report(hooks);
    report(hooks_cached);
    return true;
}

// What the venue's night is played over: its songs, its folders and the game of many cards.
struct VenueFiles
{
    QString quiet_song, music, hook_dir, game_with_cards;
};

// The venue's night: every command of the window measured, then the same with phones on (or
// the phones alone).
bool venue_night(StallBench& bench, bool phones_only, const VenueFiles& files)
{
    Figures next_after_delete { "next_song_m4a_after_delete_track", {} };
    Figures next_after_select { "next_song_m4a_after_game_selection", {} };
    Figures print { "generate_500_sheets_50k_cards", {} };
    Figures select_big { "select_game_20k_songs", {} };
    Figures delete_track { "delete_track_20k_song_game", {} };
    Figures add_folder { "add_folder_2000_files", {} };
    Figures verify { "verify_card_50k_cards", {} };
    Figures open_tv { "open_tv_screen", {} };
    Figures reset { "master_reset_large_stores", {} };
    Figures measured { "measure_and_level_4_minute_song_ahead", {} };
    Figures hooks { "hook_finder_200_songs_after_import", {} };
    Figures hooks_cached { "hook_finder_200_songs_from_the_cache", {} };
    std::vector<double> ready;
    if (!phones_only) {
        bench.m4a_songs(next_after_delete, next_after_select);
        bench.measured_song(measured, ready, files.quiet_song);
        bench.print(print);
        bench.big_game(select_big, delete_track);
        bench.add_folder(add_folder, files.music);
        bench.finder_done();
        if (!make_hook_songs(files.hook_dir)) {
            std::fprintf(stderr, "bench_stalls: could not write the structured songs\n");
            return false;
        }
        bench.hook_finder(hooks, hooks_cached, files.hook_dir);
        bench.verify(verify, files.game_with_cards);
    }
    PhoneFigures phones;
    bench.with_phones(phones, files.game_with_cards);
    if (!phones_only)
        bench.tv_and_reset(open_tv, reset);
    for (const Figures* f :
        { &next_after_delete, &next_after_select, &print, &delete_track, &add_folder, &verify,
            &select_big, &open_tv, &reset, &measured, &hooks, &hooks_cached }) {
        if (!f->worst.empty())
            report(*f);
    }
    for (const Figures* f :
        { &phones.join, &phones.hall_join, &phones.next, &phones.print, &phones.verify }) {
        if (!f->worst.empty())
            report(*f);
    }
    for (const Figures& f : phones.claims) {
        if (!f.worst.empty())
            report(f);
    }
    if (!phones.claims_verdict.worst.empty())
        report(phones.claims_verdict);
    report_waits("phones_on_300_phones_join", phones.join_waits);
    report_waits("phones_on_2000_phones_join", phones.hall_join_waits);
    if (!ready.empty())
        std::printf("measure_and_level_4_minute_song_ahead_ready_after: %.0f ms (worst of %zu)\n",
            *std::max_element(ready.begin(), ready.end()), ready.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir screens, home, music, m4a_dir, hook_dir;
    use_a_tv_sized_screen(screens.filePath(QStringLiteral("screens.json")));
    QApplication application(argc, argv);
    qputenv("HOME", home.path().toUtf8());
    // The program's own pictures: the logo, the check-in picture, the TV's background.
    const std::optional<ProgramPaths> paths
        = settle_program_paths(QStringLiteral(TUNELOT_SOURCE_DIR "/resources"));
    if (!paths)
        return 1;
    const QString long_song = m4a_dir.filePath(QStringLiteral("long.m4a"));
    if (!make_long_m4a(QStringLiteral(TUNELOT_FIXTURES "/playback/steps.m4a"), long_song, 60)
        || !bench::make_tagged_folder(music.path(), 2000, 10)) {
        std::fprintf(stderr, "bench_stalls: could not write the songs\n");
        return 1;
    }
    av_log_set_level(AV_LOG_QUIET);
    const QString quiet_song = m4a_dir.filePath(QStringLiteral("quiet.m4a"));
    if (!make_quiet_song(quiet_song)) {
        std::fprintf(stderr, "bench_stalls: could not write the quiet song\n");
        return 1;
    }
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool phones_only = mode == "phones" || mode == "phones-one-game";
    const std::optional<QString> game_with_cards
        = write_stores(*paths, long_song, quiet_song, mode == "phones-one-game");
    if (!game_with_cards)
        return 1;

    // "bench_stalls forecast" measures the hall's night of 50,000 cards alone.
    if (mode == "forecast")
        return hall_night(long_song) ? 0 : 1;
    {
        StallBench bench(*paths);
        if (!bench.audio()) {
            std::fprintf(stderr, "bench_stalls: no audio device\n");
            return 1;
        }
        // "bench_stalls hooks" measures the hook finder alone.
        if (mode == "hooks")
            return hook_night(bench, hook_dir.path()) ? 0 : 1;
        if (!venue_night(bench, phones_only,
                { quiet_song, music.path(), hook_dir.path(), *game_with_cards }))
            return 1;
    }
    // Then the hall's night of 50,000 cards, the venue's console gone first.
    return hall_night(long_song) ? 0 : 1;
}

// How long each host command holds the UI thread, the thread that also draws the TV. A probe
// timer fires every 5 ms on the UI thread while the guest screen is open at 1920 × 1080; the
// longest gap between two firings while a command runs, from the click until everything it
// left in the background has reported back, is the stall the room sees on the TV. The
// commands run on the real application object over a venue's stores: 20,000 songs, 50,000
// issued cards. Each is run several times; the worst and the median of the runs' worst stalls
// are reported.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "bench/large_stores.h"
#include "bench/song_maker.h"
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
#include "phones/ui/phones_controller.h"
#include "playback/audio.h"
#include "playback/ui/playback_controller.h"
#include "round/round.h"
#include "tests/phones/phone_client.h"
#include "tests/playback/loudness_signals.h"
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
#include <cstdio>
#include <deque>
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

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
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

// The 5 ms probe: the longest gap between its firings since begin().
class StallProbe
{
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fired(); });
        clock_.start();
        timer_.start();
    }
    void begin()
    {
        last_ = clock_.nsecsElapsed();
        worst_ = 0;
    }
    double end_ms()
    {
        fired();
        return double(worst_) / 1e6;
    }

private:
    void fired()
    {
        const qint64 now = clock_.nsecsElapsed();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
};

// Runs the event loop until done() holds and at least 100 ms have passed.
void run_until(const std::function<bool()>& done)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (clock.elapsed() >= 100 && done())
            loop.quit();
        if (clock.elapsed() > 60000) {
            std::fprintf(stderr, "bench_stalls: a command never finished\n");
            loop.quit();
        }
    });
    check.start();
    loop.exec();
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

// The n-th phone's address: one of its own in 127.0.0.0/8, as in a hall.
std::string phone_address(int n)
{
    return "127.0." + std::to_string(1 + n / 200) + "." + std::to_string(1 + n % 200);
}

// Phones that follow the round as a browser does: each keeps reading what the console sends
// (and so answers its pings, which keeps the connection open), on one thread of their own.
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
            for (auto& phone : phones_) {
                boost::system::error_code ignored;
                beast::get_lowest_layer(phone->ws).socket().close(ignored);
            }
        });
        // The reads end with their sockets, and the thread with its last handler.
        work_.reset();
        thread_.join();
    }
    size_t size() const { return phones_.size(); }

    // A phone from `source` joins (a card over HTTP), opens its WebSocket and says its hello;
    // false when any step fails. From one thread at a time.
    bool join(unsigned short port, const std::string& source)
    {
        const std::optional<phones::CardMessage> card = phones::testing::join_card(port, source);
        if (!card)
            return false;
        auto phone = std::make_unique<Phone>(ioc_);
        tcp::socket& socket = beast::get_lowest_layer(phone->ws).socket();
        boost::system::error_code ec;
        if (!phones::testing::connect_from(socket, port, source))
            return false;
        phone->ws.handshake("127.0.0.1:" + std::to_string(port), "/ws", ec);
        if (!ec)
            phone->ws.write(net::buffer(phones::encode(
                                phones::PhoneMessage(phones::HelloMessage { card->secret }))),
                ec);
        if (ec)
            return false;
        Phone* raw = phone.get();
        phones_.push_back(std::move(phone));
        net::post(ioc_, [raw] { read(raw); });
        return true;
    }

    // The first `count` phones press BINGO!, all at once.
    void claim(size_t count)
    {
        static const std::string claim
            = phones::encode(phones::PhoneMessage(phones::ClaimMessage {}));
        for (size_t n = 0; n < std::min(count, phones_.size()); ++n) {
            Phone* phone = phones_[n].get();
            net::post(ioc_, [phone] {
                phone->ws.async_write(net::buffer(claim), [](boost::system::error_code, size_t) {});
            });
        }
    }

private:
    struct Phone
    {
        explicit Phone(net::io_context& ioc)
            : ws(ioc)
        { }
        websocket::stream<beast::tcp_stream> ws;
        beast::flat_buffer in;
    };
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
    std::vector<std::unique_ptr<Phone>> phones_;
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
// first game with cards, or nothing when a file could not be written.
std::optional<QString> write_stores(
    const ProgramPaths& paths, const QString& long_song, const QString& quiet_song)
{
    GamesLibrary library = bench::large_library();
    const CardDatabase cards = bench::large_card_store(library);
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
    void with_phones(Figures& join, Figures& next, Figures& print_f, Figures& verify_f,
        std::vector<Figures>& claims, Figures& claims_verdict, const QString& game_with_cards)
    {
        app_.phones().listen_on(QStringLiteral("127.0.0.1"), { 0 });
        button("btn_phones")->click();
        if (!app_.phones().is_on())
            return;
        select(game_with_cards);
        run_until(idle());
        const unsigned short port = app_.phones().port();
        std::atomic<bool> joined = false;
        Hall room;
        std::thread joining([&] {
            join_phones(port, 0, PHONES_IN_THE_ROOM, room);
            joined = true;
        });
        measure(
            join, [] {}, [&] { return joined.load() && idle()(); });
        joining.join();
        std::printf("phones_joined_in_the_room: %zu of %d\n", room.size(), PHONES_IN_THE_ROOM);
        print(print_f);
        verify(verify_f, game_with_cards);
        claim_bursts(claims, claims_verdict, port);
        select(QStringLiteral("Long Songs"));
        run_until(idle());
        for (int run = 0; run < 3; ++run)
            measure(
                next, [this] { button("btn_next")->click(); }, started(next_title()));
        app_.playback().stop_sound();
        button("btn_phones")->click();
        run_until(idle());
    }

    // Phones first..last join, each from its own address, and follow the round.
    static void join_phones(unsigned short port, int first, int last, Hall& room)
    {
        for (int n = first; n < last; ++n)
            room.join(port, phone_address(n));
    }

    // The moment of a win in a hall: a hall of 2,000 phones with cards of the game being played
    // (the room's cards ended when printing chose another game), then bursts of BINGO! presses
    // at once, each from the first phones of the hall, from the first press until every claim
    // is in the console's list. Between bursts the host judges every claim, so that the next
    // burst's phones may claim again.
    void claim_bursts(std::vector<Figures>& figures, Figures& verdict, unsigned short port)
    {
        std::atomic<bool> joined = false;
        Hall room;
        std::thread joining([&] {
            join_phones(port, PHONES_IN_THE_ROOM, PHONES_IN_THE_ROOM + PHONES_IN_THE_HALL, room);
            joined = true;
        });
        run_until([&] { return joined.load() && idle()(); });
        joining.join();
        std::printf("phones_in_the_hall: %zu of %d\n", room.size(), PHONES_IN_THE_HALL);
        phones::PhonesController& phones = app_.phones();
        for (size_t b = 0; b < figures.size(); ++b) {
            const size_t burst = std::min<size_t>(size_t(CLAIM_BURSTS[b]), room.size());
            measure(
                figures[b], [&room, burst] { room.claim(burst); },
                [&] { return size_t(phones.claims().size()) >= burst; });
            std::printf("claims_in_the_list_after_%zu: %lld\n", burst,
                static_cast<long long>(phones.claims().size()));
            // The host's verdict on the oldest claim, the hall's claims in the list.
            const phones::PhoneClaim first = phones.claims().front();
            measure(
                verdict,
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
            return !app_.verify().board_building() && !forecast.pending() && forecast.shown();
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
    // The worst gap from the click until done() holds.
    void measure(Figures& f, const std::function<void()>& act, const std::function<bool()>& done)
    {
        run_until([] { return true; }); // whatever came before has settled
        probe_.begin();
        QTimer::singleShot(0, act);
        run_until(done);
        f.worst.push_back(probe_.end_ms());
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

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir screens, home, music, m4a_dir;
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
    const std::optional<QString> game_with_cards = write_stores(*paths, long_song, quiet_song);
    if (!game_with_cards)
        return 1;

    // "bench_stalls forecast" measures the hall's night of 50,000 cards alone.
    if (argc > 1 && QByteArray(argv[1]) == "forecast")
        return hall_night(long_song) ? 0 : 1;
    {
        StallBench bench(*paths);
        if (!bench.audio()) {
            std::fprintf(stderr, "bench_stalls: no audio device\n");
            return 1;
        }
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
        std::vector<double> ready;
        // "bench_stalls phones" measures the commands with phones on alone.
        const bool phones_only = argc > 1 && QByteArray(argv[1]) == "phones";
        if (!phones_only) {
            bench.m4a_songs(next_after_delete, next_after_select);
            bench.measured_song(measured, ready, quiet_song);
            bench.print(print);
            bench.big_game(select_big, delete_track);
            bench.add_folder(add_folder, music.path());
            bench.verify(verify, *game_with_cards);
        }
        Figures phones_join { "phones_on_300_phones_join", {} };
        Figures phones_next { "phones_on_next_song_m4a", {} };
        Figures phones_print { "phones_on_generate_500_sheets", {} };
        Figures phones_verify { "phones_on_verify_card_50k_cards", {} };
        std::vector<Figures> claims;
        for (const int burst : CLAIM_BURSTS)
            claims.push_back({ "phones_on_" + std::to_string(burst) + "_claims_at_once", {} });
        Figures claims_verdict { "phones_on_a_verdict_with_the_burst_waiting", {} };
        bench.with_phones(phones_join, phones_next, phones_print, phones_verify, claims,
            claims_verdict, *game_with_cards);
        if (!phones_only)
            bench.tv_and_reset(open_tv, reset);
        for (const Figures* f : { &next_after_delete, &next_after_select, &print, &delete_track,
                 &add_folder, &verify, &select_big, &open_tv, &reset, &measured }) {
            if (!f->worst.empty())
                report(*f);
        }
        for (const Figures* f : { &phones_join, &phones_next, &phones_print, &phones_verify }) {
            if (!f->worst.empty())
                report(*f);
        }
        for (const Figures& f : claims) {
            if (!f.worst.empty())
                report(f);
        }
        if (!claims_verdict.worst.empty())
            report(claims_verdict);
        if (!ready.empty())
            std::printf(
                "measure_and_level_4_minute_song_ahead_ready_after: %.0f ms (worst of %zu)\n",
                *std::max_element(ready.begin(), ready.end()), ready.size());
    }
    // Then the hall's night of 50,000 cards, the venue's console gone first.
    return hall_night(long_song) ? 0 : 1;
}

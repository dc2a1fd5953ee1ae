// A phone's card is answered only once it is on the disk, and no number is ever given twice:
// the real console in a process of its own (phones_console_driver) takes a burst of joins and is
// killed (SIGKILL) at its 1st, 12th and 40th answer, started again each time over the same files;
// every card it had answered is then in the cards file with the titles the phone was shown, its
// link in the phone cards file, and no number answered in one run is answered again in another.
// And phones turned on again after a start, before the host chooses the game, keep their cards.
#include "cards/card_store.h"
#include "library/library_store.h"
#include "phones/phone_cards_file.h"
#include "phones/phone_secret.h"
#include "phones/ui/phones_controller.h"
#include "tests/phones/phone_client.h"
#include "tests/support/app_fixture.h"

#include <QFile>
#include <QProcess>
#include <atomic>
#include <csignal>
#include <map>
#include <thread>

using namespace tunelot;
using namespace tunelot::testing;
using namespace tunelot::phones::testing;
namespace phones = tunelot::phones;

namespace {

const QString HALL = QStringLiteral("Hall Night");

GamesLibrary hall_library()
{
    GamesLibrary library;
    auto songs = std::make_shared<SongList>();
    for (int i = 0; i < 40; ++i)
        songs->push_back(
            { QStringLiteral("/music/hall/%1.mp3").arg(i), QStringLiteral("Hall Song %1").arg(i) });
    library.insert_or_assign(HALL, songs);
    return library;
}

class JoinDurabilityTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(save_library_file(paths().library_file, hall_library()));
    }

    // The console in a process of its own; its phones' port.
    quint16 start(QProcess& console)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        console.setProcessEnvironment(environment);
        console.start(QStringLiteral(TUNELOT_PHONES_CONSOLE_DRIVER), {});
        EXPECT_TRUE(console.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("port: ") || !out.endsWith('\n')) {
            if (!console.waitForReadyRead(20000))
                break;
            out += console.readAllStandardOutput();
        }
        const int at = out.indexOf("port: ");
        EXPECT_GE(at, 0) << out.data() << console.readAllStandardError().data();
        return at < 0 ? 0 : quint16(out.mid(at + 6).trimmed().split('\n').front().toUInt());
    }

    void kill(QProcess& console)
    {
        ::kill(static_cast<pid_t>(console.processId()), SIGKILL);
        ASSERT_TRUE(console.waitForFinished(10000));
    }
};

// An answered join: the card as the phone was shown it.
struct Answered
{
    std::string secret;
    long long number = 0;
    std::vector<std::string> titles;
};

std::optional<Answered> answer_of(const HttpReply& reply)
{
    if (reply.status != 200)
        return std::nullopt;
    std::optional<phones::ConsoleMessage> message = phones::decode_console_message(reply.body);
    if (!message || !std::holds_alternative<phones::CardMessage>(*message))
        return std::nullopt;
    const auto& card = std::get<phones::CardMessage>(*message);
    return Answered { card.secret, card.number, card.titles };
}

} // namespace

TEST_F(JoinDurabilityTest, EveryAnsweredCardSurvivesAKillAndNoNumberIsGivenTwice)
{
    constexpr int BURST = 48;
    std::map<long long, Answered> ever; // every card answered in any run, by number
    for (const int kill_at : { 1, 12, 40 }) {
        SCOPED_TRACE(kill_at);
        QProcess console;
        const quint16 port = start(console);
        ASSERT_NE(port, 0);
        // A burst: every phone's join sent before any answer is read.
        std::vector<std::unique_ptr<RawConnection>> phones;
        for (int i = 0; i < BURST; ++i) {
            phones.push_back(
                std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(10 + i)));
            ASSERT_TRUE(phones.back()->connected());
            ASSERT_TRUE(phones.back()->send(join_request()));
        }
        std::vector<Answered> answered;
        size_t read = 0;
        for (; read < phones.size() && int(answered.size()) < kill_at; ++read)
            if (std::optional<Answered> a = answer_of(phones[read]->read(15s)))
                answered.push_back(*a);
        ASSERT_EQ(int(answered.size()), kill_at);
        kill(console);
        // Answers already on their way when the console died count as answered too.
        for (; read < phones.size(); ++read)
            if (std::optional<Answered> a = answer_of(phones[read]->read(300ms)))
                answered.push_back(*a);

        const CardDatabase stored = load_cards_file(paths().cards_file);
        const std::vector<phones::PhoneCardEntry> links = phones::load_phone_cards(
            QDir(paths().data_folder).filePath(QString::fromLatin1(phones::PHONE_CARDS_FILE_NAME)));
        const GameCards* hall = stored.find(HALL);
        ASSERT_TRUE(hall);
        for (const Answered& a : answered) {
            const StoredCard* card = hall->find(QString::number(a.number));
            ASSERT_TRUE(card) << "card #" << a.number << " answered but not in the cards file";
            QStringList shown;
            for (const std::string& t : a.titles)
                shown.append(QString::fromStdString(t));
            EXPECT_EQ(card->titles, shown) << "#" << a.number;
            const std::string hash = phones::secret_hash(a.secret);
            EXPECT_NE(std::find_if(links.begin(), links.end(),
                          [&](const phones::PhoneCardEntry& e) {
                              return e.hash == hash && e.number == a.number;
                          }),
                links.end())
                << "#" << a.number << " answered but its phone's link is not in the file";
            EXPECT_FALSE(ever.count(a.number)) << "#" << a.number << " given twice";
            ever[a.number] = a;
        }
    }
    // The next phones after the last start get numbers never given before.
    QProcess console;
    const quint16 port = start(console);
    ASSERT_NE(port, 0);
    for (int i = 0; i < 3; ++i) {
        const std::optional<phones::CardMessage> card
            = join_card(port, "127.0.1." + std::to_string(i));
        ASSERT_TRUE(card);
        EXPECT_GT(card->number, ever.rbegin()->first);
    }
    kill(console);
}

// After a restart with nothing to resume, "PHONES" pressed before a game is chosen: a phone that
// comes back keeps its card and is told to wait; choosing its game goes on with the same card,
// and only another game ends it.
class PhonesBeforeTheGameTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        GamesLibrary library = hall_library();
        library.insert_or_assign(
            QStringLiteral("Quiz"), std::make_shared<SongList>(**library.find(HALL)));
        ASSERT_TRUE(save_library_file(paths().library_file, library));
    }
    quint16 phones_on()
    {
        app->phones().listen_on(QStringLiteral("127.0.0.1"), { 0 });
        EXPECT_TRUE(app->phones().set_on(true));
        return app->phones().port();
    }
    // The phone's next message of type T, read on a thread of its own while the console's
    // event loop runs here.
    template <class T> std::optional<T> next(WsClient& phone)
    {
        std::optional<T> got;
        std::atomic<bool> done { false };
        std::thread reader([&] {
            got = phone.wait_for<T>(5s);
            done = true;
        });
        wait_until([&] { return done.load(); }, 6000);
        reader.join();
        return got;
    }
};

TEST_F(PhonesBeforeTheGameTest, APhoneKeepsItsCardUntilAnotherGameIsChosen)
{
    // The first run: a phone joins the game being played.
    make_app();
    library().select_game(HALL);
    ASSERT_TRUE(settle());
    quint16 port = phones_on();
    std::optional<phones::CardMessage> card;
    {
        std::atomic<bool> done { false };
        std::thread join([&] {
            card = join_card(port);
            done = true;
        });
        wait_until([&] { return done.load(); }, 16000);
        join.join();
    }
    ASSERT_TRUE(card);
    close_app();

    // Started again, "No" to the resume (the scripted dialogs answer No), phones on first.
    make_app();
    ASSERT_TRUE(settle());
    pump(20);
    EXPECT_TRUE(round().game().isEmpty());
    port = phones_on();
    WsClient phone(port);
    ASSERT_TRUE(phone.open());
    ASSERT_TRUE(phone.send(phones::PhoneMessage { phones::HelloMessage { card->secret } }));
    // Its own card, the round (no game yet), and "wait for the host to choose a game".
    const std::optional<phones::CardMessage> kept = next<phones::CardMessage>(phone);
    ASSERT_TRUE(kept) << "the card was ended";
    EXPECT_EQ(kept->number, card->number);
    EXPECT_EQ(kept->titles, card->titles);
    const std::optional<phones::RefusedMessage> wait = next<phones::RefusedMessage>(phone);
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->reason, phones::REFUSED_NO_GAME);

    // Its game chosen: the same card goes on (a claim reaches the console's list).
    library().select_game(HALL);
    ASSERT_TRUE(next<phones::GameMessage>(phone));
    ASSERT_TRUE(phone.send(phones::PhoneMessage { phones::ClaimMessage {} }));
    ASSERT_TRUE(wait_until([&] { return !app->phones().claims().isEmpty(); }, 5000));
    EXPECT_EQ(app->phones().claims().front().number, card->number);

    // Another game: now the card ends.
    library().select_game(QStringLiteral("Quiz"));
    const std::optional<phones::GameMessage> other = next<phones::GameMessage>(phone);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->game, "Quiz");
    ASSERT_TRUE(phone.send(phones::PhoneMessage { phones::ClaimMessage {} }));
    const std::optional<phones::RefusedMessage> refused = next<phones::RefusedMessage>(phone);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, phones::REFUSED_NO_CARD);
}

// The console's side of the phones: turns the server on and off, hands it the round's changes,
// has the card store issue the cards its joins ask for, keeps the phone cards file, and tells the
// window of claims, the number of phones and the join address. Lives on the UI thread; what the
// server reports comes to it in small batches, so a burst of joins never holds the TV's frames.
#pragma once

#include "phones/phone_cards_file.h"
#include "phones/phone_server.h"

#include <QDateTime>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tunelot {
class CardStore;
class GatheredWrites;
class StoreWriter;
struct StoreDamage;
} // namespace tunelot

namespace tunelot::phones {

struct PhonesSetup
{
    QString data_folder; // where the phone cards file lives
    // The console's card store: a join's card is issued by it (numbered after every card issued
    // so far, recorded and written to the cards file as a printed card), and a phone coming back
    // is shown its card from it. None: no card is given.
    CardStore* cards = nullptr;
    StoreWriter* writer = nullptr; // the console's one writer of stored files
    QString bind_address = QStringLiteral("::"); // every interface; tests use loopback
    QList<quint16> ports = { 8765, 8766, 8767, 8768, 8769 }; // tried in this order
    PhoneLimits limits;
    // The machine's addresses; QNetworkInterface's by default. Asked again every few seconds,
    // so a console whose Wi-Fi roams shows its new address.
    std::function<QList<QHostAddress>()> local_addresses;
};

// A claim waiting in the console's list.
struct PhoneClaim
{
    QString game;
    long long number = 0;
    QTime time;
    // "CLAIM #{n}  {HH:MM:SS}"
    QString text() const;
};

class PhonesController : public QObject
{
    Q_OBJECT

public:
    explicit PhonesController(PhonesSetup setup, QObject* parent = nullptr);
    ~PhonesController() override;

    bool is_on() const { return server_ != nullptr; }
    quint16 port() const;
    QString join_url() const { return join_url_; }
    // The TV page's address beside it: "http://192.168.1.20:8765/tv"; empty while off.
    QString tv_url() const;
    QImage join_qr() const { return join_qr_; }
    int phones() const { return phones_; }
    const QList<PhoneClaim>& claims() const { return claims_; }
    // Which card each phone's secret opens, as the phone cards file holds them.
    const std::vector<PhoneCardEntry>& links() const { return entries_; }
    QString path() const;
    PhoneServerStats stats() const;
    // Where the server listens from the next turn on: one address (the loopback address in
    // tests and benchmarks of the whole console) and the ports to try, 0 for one the system
    // picks. A server on one address is joined at that address.
    void listen_on(const QString& bind_address, const QList<quint16>& ports);

public Q_SLOTS:
    // On: listens and serves; false (and `failed`) when no port could be had. Off: every
    // phone is told, and the server stops.
    bool set_on(bool on);
    // The round, as the console plays it. The controller keeps it while phones are off too.
    // `shape`: the pattern as the phones picture and judge it, and its stage.
    void game_changed(const QString& game, const QString& pattern, const QStringList& revealed,
        const PatternShape& shape = {});
    void pattern_changed(const QString& pattern, const PatternShape& shape = {});
    void title_revealed(const QString& title);
    void round_stopped();
    // The verification dialog's judgement of a card: its claim leaves the list, and the phone
    // that claimed it is told (when phones are off, once they are on again). A card nobody
    // claimed from a phone tells no phone. `text` is the dialog's own message.
    void verdict(const QString& game, long long number, bool win, const QString& text);
    // The master reset: the phone cards file is deleted, and every phone's card is gone.
    void master_reset();
    // Reads the phone cards file at start (otherwise it is read when phones are first turned
    // on). A damaged file is set aside (stamped `when`) and added to `damaged`, every link that
    // stands whole in it kept.
    void load_cards(std::vector<StoreDamage>& damaged, const QDateTime& when);
    // The venue's name on the phone page (empty: the page's own caption).
    void set_caption(const QString& caption);
    // What the TV pages show, as the console's own TV shows it; kept while phones are off.
    void set_tv_state(const TvState& state);

Q_SIGNALS:
    void running_changed(bool on);
    void failed(const QString& message);
    // A claim of the current game came in (once per claim); `claims_added` follows once per
    // batch, with how many of the list's last claims are new.
    void claim_received(const QString& game, long long number, const QTime& time);
    void claims_added(int count);
    // The list changed otherwise: a claim judged, or the list cleared.
    void claims_changed();
    void phones_count_changed(int phones);
    void join_address_changed(const QString& url);
    void qr_changed(const QImage& qr);

private:
    class Mailbox;

    struct PendingJoin;
    void drain();
    void issue(std::uint64_t id);
    // A join's card and its link are both on the disk, or one could not be put there.
    void join_kept(const std::shared_ptr<PendingJoin>& join);
    void load_cards_once();
    std::vector<ServedCard> served_cards() const;
    void refresh_join_address();
    void stop_server();

    PhonesSetup setup_;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<PhoneServer> server_;
    std::vector<std::thread> stopping_; // servers saying their goodbyes
    QTimer address_timer_;
    QString game_;
    QString pattern_;
    PatternShape shape_;
    QStringList revealed_; // newest first
    std::vector<PhoneCardEntry> entries_;
    bool entries_loaded_ = false;
    std::unique_ptr<GatheredWrites> link_writes_; // the phone cards file's writes
    bool failure_told_ = false; // the panel says joins cannot be kept, until one is
    QList<PhoneClaim> claims_;
    // Verdicts of claims judged while phones were off, for their phones when phones are on.
    struct OwedVerdict
    {
        QString game;
        long long number = 0;
        VerdictMessage message;
    };
    std::vector<OwedVerdict> owed_;
    int phones_ = 0;
    QString caption_;
    std::optional<TvState> tv_state_;
    QString join_url_;
    QImage join_qr_;
};

} // namespace tunelot::phones

#include "phones/ui/phones_controller.h"

#include "cards/card_store.h"
#include "common/json_line.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "phones/phone_page.h"
#include "phones/phone_peers.h"
#include "phones/phone_secret.h"
#include "phones/ui/join_qr.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <deque>
#include <mutex>

namespace tunelot::phones {

namespace {

// How long one turn of the UI thread may spend on what the server reported; the rest waits for
// the next turn, after the TV's frame.
constexpr qint64 TURN_BUDGET_MS = 4;
// What one batch takes: a burst of BINGO! presses at a win reaches the list in pieces this
// big, each added to the list at once.
constexpr size_t JOINS_PER_BATCH = 16;
constexpr size_t CLAIMS_PER_BATCH = 50;
constexpr int ADDRESS_POLL_MS = 5000;
constexpr int QR_SIZE = 150;

std::vector<std::string> utf8_list(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

QString PhoneClaim::text() const
{
    // Number 42 claimed at 19:05:07 reads "CLAIM #42  19:05:07".
    return QStringLiteral("CLAIM #%1  %2")
        .arg(number)
        .arg(time.toString(QStringLiteral("HH:mm:ss")));
}

// What the server's thread hands over: joins and claims in order, and the latest phone count.
// The first of a batch posts one wake-up to the UI thread.
class PhonesController::Mailbox final : public PhoneServerEvents
{
public:
    explicit Mailbox(PhonesController* owner)
        : owner_(owner)
    { }

    void join_requested(std::uint64_t id) override
    {
        std::lock_guard lock(mutex_);
        joins_.push_back(id);
        wake();
    }
    void claimed(const std::string& game, long long number) override
    {
        std::lock_guard lock(mutex_);
        claims_.push_back({ json_line::utf8_text(game), number, QTime::currentTime() });
        wake();
    }
    void phones_changed(int connected) override
    {
        std::lock_guard lock(mutex_);
        phones_ = connected;
        wake();
    }

    struct Batch
    {
        std::vector<std::uint64_t> joins;
        std::vector<PhoneClaim> claims;
        int phones = -1;
        bool more = false;
    };
    // Takes up to `joins` joins and `claims` claims, oldest first; the next wake-up is posted
    // by the next report unless `more` says the caller must come back itself.
    Batch take(size_t joins, size_t claims)
    {
        std::lock_guard lock(mutex_);
        Batch batch;
        while (!joins_.empty() && batch.joins.size() < joins) {
            batch.joins.push_back(joins_.front());
            joins_.pop_front();
        }
        while (!claims_.empty() && batch.claims.size() < claims) {
            batch.claims.push_back(std::move(claims_.front()));
            claims_.pop_front();
        }
        batch.phones = phones_;
        batch.more = !joins_.empty() || !claims_.empty();
        if (!batch.more)
            posted_ = false;
        return batch;
    }

private:
    // Called with mutex_ held, which guards posted_ too. The queued call runs later on the owner's
    // thread, so drain() can take the same mutex without a deadlock.
    void wake()
    {
        if (posted_)
            return;
        posted_ = true;
        QMetaObject::invokeMethod(
            owner_, [owner = owner_] { owner->drain(); }, Qt::QueuedConnection);
    }

    PhonesController* owner_;
    std::mutex mutex_;
    std::deque<std::uint64_t> joins_;
    std::deque<PhoneClaim> claims_;
    int phones_ = 0;
    bool posted_ = false;
};

PhonesController::PhonesController(PhonesSetup setup, QObject* parent)
    : QObject(parent)
    , setup_(std::move(setup))
    , mailbox_(std::make_shared<Mailbox>(this))
{
    if (!setup_.local_addresses)
        setup_.local_addresses = [] { return QNetworkInterface::allAddresses(); };
    if (setup_.writer)
        link_writes_ = std::make_unique<GatheredWrites>(*setup_.writer, path(), [this] {
            auto snapshot = std::make_shared<const std::vector<PhoneCardEntry>>(entries_);
            return StoreWriter::Produce([snapshot](const PieceWriter& write) {
                return write(phone_cards_text(*snapshot));
            });
        });
    address_timer_.setInterval(ADDRESS_POLL_MS);
    connect(&address_timer_, &QTimer::timeout, this, &PhonesController::refresh_join_address);
}

PhonesController::~PhonesController()
{
    // The running server ends here on this thread, and then the ones stopped earlier are waited
    // for. Each reports to *mailbox_, so all must be gone before the members are destroyed.
    server_.reset();
    for (std::thread& t : stopping_)
        t.join();
}

quint16 PhonesController::port() const
{
    return server_ ? server_->port() : 0;
}

QString PhonesController::path() const
{
    return QDir(setup_.data_folder).filePath(QString::fromLatin1(PHONE_CARDS_FILE_NAME));
}

PhoneServerStats PhonesController::stats() const
{
    return server_ ? server_->stats() : PhoneServerStats {};
}

bool PhonesController::set_on(bool on)
{
    if (on == is_on())
        return true;
    if (!on) {
        stop_server();
        return true;
    }
    // A server still saying its goodbyes holds its port for a moment.
    for (std::thread& t : stopping_)
        t.join();
    stopping_.clear();
    load_cards_once();
    PhoneServer::Options options;
    options.bind_address = setup_.bind_address.toStdString();
    options.limits = setup_.limits;
    options.page = phone_page();
    std::string error;
    for (quint16 port : setup_.ports) {
        options.port = port;
        server_ = PhoneServer::start(options, *mailbox_, error);
        if (server_)
            break;
    }
    if (!server_) {
        Q_EMIT failed(
            QStringLiteral("Phones could not be turned on. ") + QString::fromStdString(error));
        return false;
    }
    server_->set_cards(served_cards());
    server_->set_caption(caption_.toStdString());
    server_->set_round(game_.toStdString(), pattern_.toStdString(), utf8_list(revealed_), shape_);
    if (tv_state_)
        server_->set_tv_state(encode(*tv_state_));
    // Claims kept while phones were off: their phones hear that they wait, or their verdict.
    for (const PhoneClaim& claim : claims_)
        server_->claim_waiting(claim.game.toStdString(), claim.number);
    for (OwedVerdict& owed : owed_) {
        server_->claim_waiting(owed.game.toStdString(), owed.number);
        server_->verdict(owed.game.toStdString(), owed.number, std::move(owed.message));
    }
    owed_.clear();
    refresh_join_address();
    address_timer_.start();
    Q_EMIT running_changed(true);
    return true;
}

QString PhonesController::tv_url() const
{
    return join_url_.isEmpty() ? QString() : join_url_ + QStringLiteral("tv");
}

void PhonesController::set_caption(const QString& caption)
{
    caption_ = caption;
    if (server_)
        server_->set_caption(caption_.toStdString());
}

void PhonesController::set_tv_state(const TvState& state)
{
    if (tv_state_ && *tv_state_ == state)
        return;
    tv_state_ = state;
    if (server_)
        server_->set_tv_state(encode(state));
}

void PhonesController::stop_server()
{
    address_timer_.stop();
    // The goodbyes take a moment; they are said off the UI thread.
    stopping_.emplace_back(
        [server = std::shared_ptr<PhoneServer>(std::move(server_))]() mutable { server.reset(); });
    // The claims waiting stay: a guest who pressed BINGO! before the host turned phones off
    // still waits for the check, and the phone is told so when it comes back.
    phones_ = 0;
    join_url_.clear();
    join_qr_ = QImage();
    Q_EMIT claims_changed();
    Q_EMIT phones_count_changed(0);
    Q_EMIT join_address_changed(QString());
    Q_EMIT qr_changed(QImage());
    Q_EMIT running_changed(false);
}

void PhonesController::load_cards_once()
{
    if (entries_loaded_)
        return;
    std::vector<StoreDamage> untold;
    load_cards(untold, QDateTime::currentDateTime());
}

void PhonesController::load_cards(std::vector<StoreDamage>& damaged, const QDateTime& when)
{
    if (entries_loaded_)
        return;
    entries_loaded_ = true;
    ReadDamage damage;
    entries_ = load_phone_cards(path(), &damage);
    if (!damage.any())
        return;
    damaged.push_back(set_damaged_file_aside(QStringLiteral("The phones' cards"), path(), when,
        count_of(static_cast<long long>(entries_.size()), "phone's link to its card",
            "phones' links to their cards"),
        damage, "phone's link", "phones' links"));
    // What the damaged file gave is written at once where it stood, its original being aside: what
    // the host is told is kept stays kept at the next start. A file that gave nothing is left
    // missing, as a missing file is.
    if (link_writes_ && !entries_.empty())
        link_writes_->write();
}

std::vector<ServedCard> PhonesController::served_cards() const
{
    std::vector<ServedCard> cards;
    cards.reserve(entries_.size());
    for (const PhoneCardEntry& entry : entries_) {
        const CardRecord* titles = setup_.cards
            ? setup_.cards->find_card(json_line::utf8_text(entry.game), entry.number)
            : nullptr;
        // A card the cards file no longer holds (a damaged file) cannot be shown.
        if (titles)
            cards.push_back({ entry.hash, entry.game, entry.number, utf8_list(*titles) });
    }
    return cards;
}

void PhonesController::listen_on(const QString& bind_address, const QList<quint16>& ports)
{
    setup_.bind_address = bind_address;
    setup_.ports = ports;
}

// Runs at the start and then every 5 seconds, so a change of network reaches the guest screen. An
// unspecified bind address such as "::", or one that does not parse, cannot be joined as it
// stands, so one of the machine's own addresses is chosen instead.
void PhonesController::refresh_join_address()
{
    if (!server_)
        return;
    boost::system::error_code ec;
    const auto bind = boost::asio::ip::make_address(setup_.bind_address.toStdString(), ec);
    boost::asio::ip::address chosen;
    if (!ec && !bind.is_unspecified()) {
        chosen = bind; // a server on one address is joined there
    } else {
        std::vector<boost::asio::ip::address> mine;
        for (const QHostAddress& a : setup_.local_addresses()) {
            const auto parsed = boost::asio::ip::make_address(a.toString().toStdString(), ec);
            if (!ec)
                mine.push_back(parsed);
        }
        chosen = choose_join_address(mine);
    }
    const QString url = QString::fromStdString(phones::join_url(chosen, server_->port()));
    // An unchanged address costs no new picture and no signals. stop_server() clears join_url_, so
    // the next start announces it again.
    if (url == join_url_)
        return;
    join_url_ = url;
    join_qr_ = join_qr_image(url, QR_SIZE);
    Q_EMIT join_address_changed(join_url_);
    Q_EMIT qr_changed(join_qr_);
}

void PhonesController::drain()
{
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        Mailbox::Batch batch = mailbox_->take(JOINS_PER_BATCH, CLAIMS_PER_BATCH);
        int added = 0;
        for (PhoneClaim& claim : batch.claims) {
            if (claim.game != game_)
                continue;
            claims_.append(claim);
            ++added;
            Q_EMIT claim_received(claim.game, claim.number, claim.time);
        }
        // The list grows once per batch, not once per claim.
        if (added > 0)
            Q_EMIT claims_added(added);
        if (batch.phones >= 0 && batch.phones != phones_ && server_) {
            phones_ = batch.phones;
            Q_EMIT phones_count_changed(phones_);
        }
        for (std::uint64_t id : batch.joins)
            issue(id);
        if (!batch.more)
            return;
        if (turn.elapsed() >= TURN_BUDGET_MS) {
            // The rest after the TV's next frame.
            QTimer::singleShot(0, this, &PhonesController::drain);
            return;
        }
    }
}

// A join waits for its answer until its card is in the cards file, its number's mark is on the
// disk, and its link is in the phone cards file: an answered phone then holds a card that
// neither a crash nor the next start can take from it, nor give to another phone.
struct PhonesController::PendingJoin
{
    std::uint64_t id = 0;
    IssuedCard issued;
    int left = 2; // the card's keeping, the link's write
    bool ok = true;
    QString reason;
    QString what; // which file could not be written
};

void PhonesController::issue(std::uint64_t id)
{
    if (!server_)
        return;
    if (game_.isEmpty() || !setup_.cards) {
        server_->answer_join(id, std::nullopt);
        return;
    }
    auto join = std::make_shared<PendingJoin>();
    join->id = id;
    const QPointer<PhonesController> self(this);
    const auto part_done = [self, join](bool ok, const QString& reason, const QString& what) {
        if (!ok && join->ok) {
            join->ok = false;
            join->reason = reason;
            join->what = what;
        }
        if (--join->left == 0 && self)
            self->join_kept(join);
    };
    const std::optional<CardStore::IssuedCard> titles
        = setup_.cards->issue_card(game_, [part_done](bool ok, const QString& reason) {
              part_done(ok, reason, QStringLiteral("the cards file"));
          });
    if (!titles) {
        server_->answer_join(id, std::nullopt);
        return;
    }
    join->issued.secret = new_secret();
    join->issued.card = { secret_hash(join->issued.secret), game_.toStdString(), titles->number,
        utf8_list(titles->titles) };
    entries_.push_back(
        { join->issued.card.hash, join->issued.card.game, join->issued.card.number });
    if (!link_writes_) {
        part_done(true, QString(), QString());
        return;
    }
    link_writes_->write([part_done](bool ok, const QString& reason) {
        part_done(ok, reason, QStringLiteral("the phone cards file"));
    });
}

void PhonesController::join_kept(const std::shared_ptr<PendingJoin>& join)
{
    if (!join->ok) {
        // Not kept: the phone is asked to try again, and the link leaves memory as it never
        // reached the disk (a card that did reach the cards file stays, its number used).
        const std::string& hash = join->issued.card.hash;
        std::erase_if(entries_, [&](const PhoneCardEntry& e) { return e.hash == hash; });
        if (server_)
            server_->refuse_join(join->id);
        if (!failure_told_) {
            failure_told_ = true;
            Q_EMIT failed(QStringLiteral("Phones cannot be given cards: %1 could not be written, "
                                         "because %2. Phones are asked to try again.")
                              .arg(join->what, join->reason));
        }
        return;
    }
    failure_told_ = false;
    if (server_)
        server_->answer_join(join->id, std::move(join->issued));
}

void PhonesController::game_changed(const QString& game, const QString& pattern,
    const QStringList& revealed, const PatternShape& shape)
{
    game_ = game;
    pattern_ = pattern;
    shape_ = shape;
    revealed_ = revealed;
    owed_.clear();
    if (!claims_.isEmpty()) {
        claims_.clear();
        Q_EMIT claims_changed();
    }
    if (server_)
        server_->set_round(
            game_.toStdString(), pattern_.toStdString(), utf8_list(revealed_), shape_);
}

void PhonesController::pattern_changed(const QString& pattern, const PatternShape& shape)
{
    pattern_ = pattern;
    shape_ = shape;
    if (server_)
        server_->pattern_changed(pattern.toStdString(), shape);
}

void PhonesController::title_revealed(const QString& title)
{
    // Newest first. The list is kept without a server too, since set_on() hands it whole to
    // set_round().
    revealed_.prepend(title);
    if (server_)
        server_->title_revealed(title.toStdString());
}

void PhonesController::round_stopped()
{
    // The game and pattern stay, so claims for this game are still accepted and joins can still
    // get its cards.
    revealed_.clear();
    if (server_)
        server_->round_stopped();
}

void PhonesController::verdict(const QString& game, long long number, bool win, const QString& text)
{
    const auto before = claims_.size();
    claims_.removeIf([&](const PhoneClaim& c) { return c.game == game && c.number == number; });
    const bool claimed = claims_.size() != before;
    if (claimed)
        Q_EMIT claims_changed();
    VerdictMessage message { win, win ? "BINGO! VALID WIN" : "No Win", text.toStdString() };
    if (server_)
        server_->verdict(game.toStdString(), number, std::move(message));
    else if (claimed)
        owed_.push_back({ game, number, std::move(message) }); // told when phones are back
}

void PhonesController::master_reset()
{
    entries_.clear();
    entries_loaded_ = true;
    owed_.clear();
    if (setup_.writer)
        setup_.writer->remove(path());
    if (!claims_.isEmpty()) {
        claims_.clear();
        Q_EMIT claims_changed();
    }
    if (server_)
        server_->forget_cards();
}

} // namespace tunelot::phones

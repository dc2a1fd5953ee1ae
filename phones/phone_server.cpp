// The phone server: its thread, the listening socket, the round and the cards it serves, and the
// counts behind the limits. Everything here runs on the server's one thread; the public calls
// only post to it.
#include "phones/phone_server.h"

#include "phones/phone_hub.h"
#include "phones/phone_peers.h"

#include <thread>
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace tunelot::phones {

namespace {

// Deadlines are checked only on a sweep, so a session may outlive its own by about this long.
constexpr auto SWEEP_PERIOD = std::chrono::milliseconds(250);
// How long the goodbyes may take when phones are turned off.
constexpr auto GOODBYE_TIME = std::chrono::milliseconds(1500);

Message make_message(const ConsoleMessage& message)
{
    // The text is encoded once and never changed afterwards, so many sessions can queue the same
    // string without copying it.
    return std::make_shared<const std::string>(encode(message));
}

// Each phone holds a descriptor; the usual soft limit of 1024 would cap a hall at that.
void raise_descriptor_limit(int wanted)
{
#if defined(__unix__) || defined(__APPLE__)
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t want = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur >= want)
        return;
    // Raises the soft limit as far as the hard one allows, and never lowers it. With 1256 wanted
    // and a soft limit of 1024, a hard limit of 4096 gives 1256 and one of 1100 gives 1100.
    // Failure is ignored: the server then runs with the old limit.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(want, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
#else
    (void)wanted;
#endif
}

// A program the console starts (the PDF viewer, a tool of a test) must not inherit the phones'
// sockets: a listening socket it held would keep the port taken, and phones' connections
// waiting on it, after phones are turned off.
template <class Socket> void keep_from_children(Socket& socket)
{
#if defined(__unix__) || defined(__APPLE__)
    const int fd = socket.native_handle();
    const int flags = fcntl(fd, F_GETFD);
    if (flags != -1)
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
#else
    (void)socket;
#endif
}

} // namespace

ConnectionSlot::ConnectionSlot(std::shared_ptr<Hub> hub, net::ip::address peer)
    : hub_(std::move(hub))
    , peer_(std::move(peer))
{
    // A first connection creates its entry at zero before the increment. The destructor undoes
    // both counts, so they stay right however a session ends.
    ++hub_->per_address[peer_];
    ++hub_->connections;
}

ConnectionSlot::~ConnectionSlot()
{
    if (!hub_)
        return; // moved from
    const auto it = hub_->per_address.find(peer_);
    // The entry goes with the last connection, so the map holds only addresses that have one open.
    if (it != hub_->per_address.end() && --it->second <= 0)
        hub_->per_address.erase(it);
    --hub_->connections;
}

void Hub::accept()
{
    if (!acceptor)
        return;
    // One accept is pending at a time, and on_accept starts the next. The captured pointer keeps
    // the hub alive until the handler has run or been destroyed.
    acceptor->async_accept([self = shared_from_this()](boost::system::error_code ec,
                               tcp::socket socket) { self->on_accept(ec, std::move(socket)); });
}

void Hub::on_accept(boost::system::error_code ec, tcp::socket socket)
{
    if (stopping || !acceptor)
        return;
    if (ec) {
        // Out of descriptors, most likely: try again shortly rather than spin.
        accept_pause = std::make_unique<net::steady_timer>(ioc, std::chrono::milliseconds(100));
        accept_pause->async_wait([self = shared_from_this()](boost::system::error_code e) {
            if (!e)
                self->accept();
        });
        return;
    }
    keep_from_children(socket);
    boost::system::error_code peer_ec;
    const tcp::endpoint remote = socket.remote_endpoint(peer_ec);
    const net::ip::address peer = unmapped(remote.address());
    if (peer_ec || !peer_allowed(peer)) {
        // Not the venue's network: not a word.
        socket.close(peer_ec);
    } else if (const std::optional<http::status> refusal = admit(peer)) {
        HttpSession::refuse(std::move(socket), shared_from_this(), *refusal);
    } else {
        socket.set_option(tcp::no_delay(true), peer_ec);
        std::make_shared<HttpSession>(
            std::move(socket), shared_from_this(), ConnectionSlot(shared_from_this(), peer))
            ->start();
    }
    accept();
}

std::optional<http::status> Hub::admit(const net::ip::address& peer)
{
    const auto it = per_address.find(peer);
    if (it != per_address.end() && it->second >= limits.connections_per_address)
        return http::status::too_many_requests;
    if (connections.load() >= limits.connections_total) {
        // Every connection taken: the one that has waited longest without a request or a
        // hello makes room. Only when every connection is a phone's is the new one refused.
        if (unproven.empty())
            return http::status::service_unavailable;
        Unproven* oldest = unproven.front();
        proven(oldest);
        oldest->make_room();
    }
    return std::nullopt;
}

void Hub::wait_unproven(Unproven* connection)
{
    if (!connection->queued_)
        connection->queued_ = unproven.insert(unproven.end(), connection);
}

void Hub::proven(Unproven* connection)
{
    if (connection->queued_) {
        unproven.erase(*connection->queued_);
        connection->queued_.reset();
    }
}

bool Hub::take_card_budget(const net::ip::address& peer)
{
    const Clock::time_point now = Clock::now();
    std::deque<Clock::time_point>& times = cards_issued[peer];
    // A sliding minute, oldest time first. With a limit of 2 and cards at 0 s and 20 s, a request
    // at 50 s is refused and one at 60 s passes, since the first time has dropped out. A refused
    // request is not recorded, so asking again does not lengthen the wait.
    while (!times.empty() && now - times.front() >= std::chrono::minutes(1))
        times.pop_front();
    if (static_cast<int>(times.size()) >= limits.cards_per_address_per_minute)
        return false;
    times.push_back(now);
    return true;
}

void Hub::sweep()
{
    if (!sweep_timer)
        return;
    const Clock::time_point now = Clock::now();
    // Copies: a check may end a session, which takes itself out of the set.
    for (HttpSession* s : std::vector<HttpSession*>(http_sessions.begin(), http_sessions.end()))
        s->check_deadline(now);
    for (WsSession* s : std::vector<WsSession*>(ws_sessions.begin(), ws_sessions.end()))
        s->check_deadline(now);
    // Forgets addresses whose latest card is a minute old; otherwise the map would grow with every
    // address that ever asked.
    for (auto it = cards_issued.begin(); it != cards_issued.end();) {
        if (it->second.empty() || now - it->second.back() >= std::chrono::minutes(1))
            it = cards_issued.erase(it);
        else
            ++it;
    }
    sweep_timer->expires_after(SWEEP_PERIOD);
    sweep_timer->async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (!ec)
            self->sweep();
    });
}

void Hub::broadcast(const Message& message)
{
    for (WsSession* s : ws_sessions) {
        if (s->said_hello() && !s->watching())
            s->send(message);
    }
}

void Hub::broadcast_tv(const Message& message)
{
    for (WsSession* s : ws_sessions) {
        if (s->watching())
            s->send(message);
    }
}

Message Hub::state()
{
    if (!state_message)
        state_message = make_message(StateMessage { game, pattern,
            std::vector<std::string>(revealed.begin(), revealed.end()), caption, shape });
    return state_message;
}

void Hub::phones_changed(int delta)
{
    // The atomic += returns the new value, so the listener is told the count that includes this
    // change.
    const int now = phones += delta;
    if (events)
        events->phones_changed(now);
}

void Hub::add_card(ServedCard card)
{
    const std::string hash = card.hash;
    card_by_number[{ card.game, card.number }] = hash;
    if (!cards.count(hash))
        ++cards_per_game[card.game];
    cards[hash] = std::move(card);
}

void Hub::forget_cards()
{
    cards.clear();
    card_by_number.clear();
    cards_per_game.clear();
    claims_waiting.clear();
    verdicts_owed.clear();
}

bool Hub::game_has_room() const
{
    const auto it = cards_per_game.find(game);
    const long long issued = it == cards_per_game.end() ? 0 : it->second;
    return issued + static_cast<long long>(joins.size()) < limits.cards_per_game;
}

void Hub::set_round(std::string g, std::string p, PatternShape s, std::vector<std::string> titles)
{
    game = std::move(g);
    pattern = std::move(p);
    shape = std::move(s);
    revealed.assign(titles.begin(), titles.end());
    state_message.reset();
    claims_waiting.clear();
    verdicts_owed.clear();
    // Cards of another game end: their connections stay, holding no card. With no game chosen
    // (the game deleted, the round ended) every card stays, its phone waiting for the host: only
    // another game ends a card (the master reset forgets them all, and says so).
    for (auto it = bound.begin(); it != bound.end();) {
        const auto card = cards.find(it->first);
        if (card == cards.end() || (!game.empty() && card->second.game != game)) {
            it->second->unbind();
            it = bound.erase(it);
        } else {
            ++it;
        }
    }
    broadcast(game.empty() ? state() : make_message(GameMessage { game, pattern, shape }));
}

void Hub::unbind_if(WsSession* session)
{
    if (session->card_hash().empty())
        return;
    const auto it = bound.find(session->card_hash());
    // The pointer is compared because the card may by now belong to a newer connection; an old
    // session that leaves must not remove the new one's entry.
    if (it != bound.end() && it->second == session)
        bound.erase(it);
}

void Hub::shutdown()
{
    // These two come first, so that nothing set off by the closing below accepts a connection or
    // calls the listener.
    stopping = true;
    events = nullptr;
    boost::system::error_code ignored;
    if (acceptor)
        acceptor->close(ignored);
    sweep_timer.reset();
    accept_pause.reset();
    for (HttpSession* s : std::vector<HttpSession*>(http_sessions.begin(), http_sessions.end()))
        s->close();
    // Drops the shared pointers that keep sessions waiting for a join alive.
    joins.clear();
    const Message off = make_message(PhonesOffMessage {});
    for (WsSession* s : std::vector<WsSession*>(ws_sessions.begin(), ws_sessions.end())) {
        s->send(off);
        s->close_after_queue(websocket::close_code::going_away, "phones off");
    }
    // Covers a server with no sessions left, which can stop at once. Otherwise the goodbyes go on,
    // at the longest until the destructor's deadline.
    stop_when_quiet();
}

void Hub::stop_when_quiet()
{
    if (!finished && ws_sessions.empty() && http_sessions.empty())
        ioc.stop();
}

struct PhoneServer::Impl
{
    // Declared before the io_context, so it outlives every handler the io_context destroys.
    std::shared_ptr<Hub> hub;
    net::io_context ioc { 1 };
    // Keeps run() from returning when no handler is pending; the destructor releases it.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::thread thread;
    std::uint16_t port = 0;

    template <class F> void post(F&& f)
    {
        // The handler holds its own reference to the hub. It is mutable so that f may move its
        // captured values into the hub instead of copying them.
        net::post(ioc, [hub = hub, f = std::forward<F>(f)]() mutable { f(*hub); });
    }
};

std::unique_ptr<PhoneServer> PhoneServer::start(
    Options options, PhoneServerEvents& events, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    impl->hub = std::make_shared<Hub>(impl->ioc, options.limits, std::move(options.page));
    impl->hub->events = &events;
    raise_descriptor_limit(options.limits.connections_total + 256);
    boost::system::error_code ec;
    const net::ip::address bind = net::ip::make_address(options.bind_address, ec);
    if (ec) {
        error = "The phones' network address " + options.bind_address + " is not valid.";
        return nullptr;
    }
    auto acceptor = std::make_unique<tcp::acceptor>(impl->ioc);
    const tcp::endpoint endpoint(bind, options.port);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        keep_from_children(*acceptor);
    if (!ec && bind.is_v6())
        acceptor->set_option(net::ip::v6_only(false), ec); // IPv4 phones too
    if (!ec)
        acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor->bind(endpoint, ec);
    if (!ec)
        acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec == net::error::address_in_use
            ? "Port " + std::to_string(options.port) + " is in use by another program."
            : "Phones cannot listen on port " + std::to_string(options.port) + ": " + ec.message()
                + ".";
        return nullptr;
    }
    impl->port = acceptor->local_endpoint().port();
    impl->hub->acceptor = std::move(acceptor);
    impl->hub->sweep_timer = std::make_unique<net::steady_timer>(impl->ioc);
    impl->work.emplace(impl->ioc.get_executor());
    impl->post([](Hub& hub) {
        hub.accept();
        hub.sweep();
    });
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->ioc.run(); });
    return std::unique_ptr<PhoneServer>(new PhoneServer(std::move(impl)));
}

PhoneServer::PhoneServer(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{ }

PhoneServer::~PhoneServer()
{
    // Posted like any other call, since the sessions may be touched only on the server's thread.
    impl_->post([](Hub& hub) { hub.shutdown(); });
    impl_->work.reset();
    // The goodbyes get a moment; then whatever is left is cut.
    auto deadline = std::make_shared<net::steady_timer>(impl_->ioc, GOODBYE_TIME);
    impl_->post([deadline](Hub& hub) {
        // The handler holds the timer, which keeps it alive until it fires. It ignores the error
        // code, so the loop stops whichever way the wait ends. The pending wait would hold run()
        // for the full 1500 ms if stop_when_quiet did not end it sooner.
        deadline->async_wait([&hub, deadline](boost::system::error_code) { hub.ioc.stop(); });
    });
    impl_->thread.join();
    // Set only after the join, when no other thread uses the hub. It keeps stop_when_quiet from
    // touching the io_context while that is being destroyed.
    impl_->hub->finished = true;
    // Sessions still open are destroyed with the io_context; they tell nobody.
}

std::uint16_t PhoneServer::port() const
{
    return impl_->port;
}

void PhoneServer::set_cards(std::vector<ServedCard> cards)
{
    impl_->post([cards = std::move(cards)](Hub& hub) mutable {
        hub.cards.clear();
        hub.card_by_number.clear();
        hub.cards_per_game.clear();
        for (ServedCard& card : cards)
            hub.add_card(std::move(card));
    });
}

void PhoneServer::answer_join(std::uint64_t id, std::optional<IssuedCard> issued)
{
    impl_->post([id, issued = std::move(issued)](Hub& hub) {
        // The card is stored before the phone learns its secret, so a hello that follows finds it.
        // It is stored even if the join has gone meanwhile.
        if (issued)
            hub.add_card(issued->card);
        const auto it = hub.joins.find(id);
        if (it == hub.joins.end())
            return;
        // The local pointer keeps the session alive once its entry is erased. Erasing before
        // answering means that a second answer with this id finds nothing.
        const std::shared_ptr<HttpSession> session = std::move(it->second);
        hub.joins.erase(it);
        session->answer_join(issued);
    });
}

void PhoneServer::refuse_join(std::uint64_t id)
{
    impl_->post([id](Hub& hub) {
        const auto it = hub.joins.find(id);
        if (it == hub.joins.end())
            return;
        const std::shared_ptr<HttpSession> session = std::move(it->second);
        hub.joins.erase(it);
        session->refuse_join();
    });
}

void PhoneServer::set_round(
    std::string game, std::string pattern, std::vector<std::string> revealed, PatternShape shape)
{
    impl_->post([game = std::move(game), pattern = std::move(pattern),
                    revealed = std::move(revealed), shape = std::move(shape)](Hub& hub) mutable {
        hub.set_round(std::move(game), std::move(pattern), std::move(shape), std::move(revealed));
    });
}

void PhoneServer::title_revealed(std::string title)
{
    // One message for every phone, made here, shared by all of them.
    Message message = make_message(RevealedMessage { title });
    impl_->post([title = std::move(title), message = std::move(message)](Hub& hub) mutable {
        // Added at the front to keep the newest title first, the order the state message copies.
        hub.revealed.push_front(std::move(title));
        hub.state_message.reset();
        hub.broadcast(message);
    });
}

void PhoneServer::pattern_changed(std::string pattern, PatternShape shape)
{
    Message message = make_message(PatternMessage { pattern, shape });
    impl_->post([pattern = std::move(pattern), shape = std::move(shape),
                    message = std::move(message)](Hub& hub) mutable {
        hub.pattern = std::move(pattern);
        hub.shape = std::move(shape);
        hub.state_message.reset();
        hub.broadcast(message);
    });
}

void PhoneServer::round_stopped()
{
    impl_->post([](Hub& hub) {
        // Only the titles go; the game, the pattern, the cards and their connections stay as they
        // were.
        hub.revealed.clear();
        hub.state_message.reset();
        hub.broadcast(make_message(StoppedMessage {}));
    });
}

void PhoneServer::claim_waiting(std::string game, long long number)
{
    impl_->post([game = std::move(game), number](Hub& hub) {
        const auto it = hub.card_by_number.find({ game, number });
        if (it != hub.card_by_number.end() && game == hub.game)
            hub.claims_waiting.insert(it->second);
    });
}

void PhoneServer::verdict(std::string game, long long number, VerdictMessage verdict)
{
    impl_->post([game = std::move(game), number, verdict = std::move(verdict)](Hub& hub) {
        const auto it = hub.card_by_number.find({ game, number });
        // Only the phone that claimed hears the verdict: a card checked by hand (a printed
        // card's number, or a phone's read out) tells its phone nothing.
        if (it == hub.card_by_number.end() || hub.claims_waiting.erase(it->second) == 0)
            return;
        Message message = make_message(verdict);
        const auto holder = hub.bound.find(it->second);
        if (holder != hub.bound.end())
            holder->second->send(message);
        else
            hub.verdicts_owed[it->second] = std::move(message); // its phone is away a moment
    });
}

void PhoneServer::forget_cards()
{
    impl_->post([](Hub& hub) {
        hub.forget_cards();
        // Every card has ended, and the reset leaves no game to name.
        const Message ended = make_message(CardEndedMessage { std::string() });
        for (auto& [hash, session] : hub.bound) {
            session->unbind();
            session->send(ended);
        }
        hub.bound.clear();
    });
}

void PhoneServer::set_caption(std::string caption)
{
    impl_->post([caption = std::move(caption)](Hub& hub) mutable {
        if (caption == hub.caption)
            return;
        hub.caption = std::move(caption);
        hub.state_message.reset();
        hub.broadcast(hub.state());
    });
}

void PhoneServer::set_tv_state(std::string encoded)
{
    // Made once here, shared by every TV page.
    Message message = std::make_shared<const std::string>(std::move(encoded));
    impl_->post([message = std::move(message)](Hub& hub) mutable {
        if (hub.tv_message && *hub.tv_message == *message)
            return;
        hub.tv_message = std::move(message);
        hub.broadcast_tv(hub.tv_message);
    });
}

PhoneServerStats PhoneServer::stats() const
{
    const Hub& hub = *impl_->hub;
    return { hub.connections.load(), hub.phones.load(), hub.tv_pages.load(), hub.refusals.load() };
}

} // namespace tunelot::phones

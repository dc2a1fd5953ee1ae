// The phone server's WebSocket side: a phone's hello binds its card by the secret, its claims
// go to the console, and the round's changes come to it as shared, ready-made messages.
#include "phones/phone_hub.h"
#include "phones/phone_secret.h"

namespace tunelot::phones {

namespace {

Message make_message(const ConsoleMessage& message)
{
    return std::make_shared<const std::string>(encode(message));
}

websocket::close_reason reason_of(std::uint16_t code, std::string_view text)
{
    websocket::close_reason reason(code);
    reason.reason.assign(text.data(), text.size());
    return reason;
}

} // namespace

WsSession::WsSession(beast::tcp_stream stream, std::shared_ptr<Hub> hub, ConnectionSlot slot)
    : ws_(std::move(stream))
    , hub_(std::move(hub))
    , slot_(std::move(slot))
    , tokens_(hub_->limits.message_burst)
    , refilled_(Clock::now())
{
    hub_->ws_sessions.insert(this);
    hub_->wait_unproven(this); // until its hello
}

WsSession::~WsSession()
{
    hub_->proven(this);
    hub_->ws_sessions.erase(this);
    hub_->unbind_if(this);
    if (counted_)
        hub_->phones_changed(-1);
    if (watching_)
        --hub_->tv_pages;
    if (hub_->stopping)
        hub_->stop_when_quiet();
}

void WsSession::replaced()
{
    unbind();
    if (counted_) {
        counted_ = false;
        hub_->phones_changed(-1);
    }
}

void WsSession::make_room()
{
    slot_.reset();
    closing_ = true;
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
}

void WsSession::accept(http::request<http::string_body> request)
{
    const PhoneLimits& limits = hub_->limits;
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts {};
    timeouts.handshake_timeout = limits.handshake_timeout;
    timeouts.idle_timeout = limits.idle_timeout;
    // Pings at half the idle time: a phone that vanished (a half-open connection) is noticed
    // within the idle time, a quiet one that answers stays.
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(limits.message_bytes);
    ws_.auto_fragment(false);
    // Frames of our own are written straight from the shared message (a server does not mask),
    // so the stream's own write buffer stays small.
    ws_.write_buffer_bytes(512);
    hello_deadline_ = Clock::now() + limits.handshake_timeout;
    upgrade_ = std::move(request);
    ws_.async_accept(*upgrade_, [self = shared_from_this()](boost::system::error_code ec) {
        self->upgrade_.reset();
        if (ec || self->hub_->stopping)
            return;
        self->open_ = true;
        self->read();
        if (!self->out_.empty() || self->close_after_)
            self->write_next();
    });
}

void WsSession::read()
{
    ws_.async_read(in_,
        [self = shared_from_this()](boost::system::error_code ec, size_t) { self->on_read(ec); });
}

void WsSession::on_read(boost::system::error_code ec)
{
    if (ec) {
        // A message over the limit: Beast has begun the close with 1009 itself.
        if (ec == websocket::error::message_too_big)
            ++hub_->refusals;
        open_ = false;
        return;
    }
    if (!ws_.got_text()) {
        in_.consume(in_.size());
        return close_now(websocket::close_code::unknown_data, "text only");
    }
    const std::string text = beast::buffers_to_string(in_.data());
    in_.consume(in_.size());
    if (!take_token())
        return close_now(websocket::close_code::policy_error, "too many messages");
    on_message(text);
    if (!closing_)
        read();
}

bool WsSession::take_token()
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    refilled_ = now;
    tokens_ = std::min(
        hub_->limits.message_burst, tokens_ + seconds * hub_->limits.messages_per_second);
    if (tokens_ < 1)
        return false;
    tokens_ -= 1;
    return true;
}

void WsSession::on_message(std::string_view text)
{
    // A TV page only watches: anything it sends after its first message is refused, so its
    // traffic can change nothing of the round.
    if (watching_)
        return close_now(websocket::close_code::policy_error, "a TV page sends nothing");
    const std::optional<PhoneMessage> message = decode_phone_message(text);
    if (!message)
        return close_now(websocket::close_code::policy_error, "not a phone message");
    if (std::holds_alternative<WatchMessage>(*message)) {
        if (hello_)
            return close_now(websocket::close_code::policy_error, "one hello");
        return watch();
    }
    if (const auto* hi = std::get_if<HelloMessage>(&*message)) {
        if (hello_)
            return close_now(websocket::close_code::policy_error, "one hello");
        return hello(hi->secret);
    }
    if (!hello_)
        return close_now(websocket::close_code::policy_error, "hello first");
    claim();
}

void WsSession::hello(const std::string& secret)
{
    hello_ = true;
    counted_ = true;
    hub_->proven(this);
    hub_->phones_changed(+1);
    if (secret.empty())
        return send(hub_->state());
    const std::string hash = secret_hash(secret);
    const auto card = hub_->cards.find(hash);
    if (card == hub_->cards.end()) {
        send(make_message(UnknownCardMessage {}));
        return send(hub_->state());
    }
    // Only another game chosen ends a card: while none is (a console started again, its
    // phones on before the host chose), the phone keeps its card and waits.
    if (!hub_->game.empty() && card->second.game != hub_->game) {
        send(make_message(CardEndedMessage { hub_->game }));
        return send(hub_->state());
    }
    // The newest connection of a card takes it over: the older one is a reload, or a
    // connection the Wi-Fi left half-open.
    WsSession*& holder = hub_->bound[hash];
    if (holder && holder != this) {
        holder->replaced();
        holder->send(make_message(ReplacedMessage {}));
        holder->close_after_queue(CLOSE_REPLACED, "opened elsewhere");
    }
    holder = this;
    hash_ = hash;
    const ServedCard& served = card->second;
    send(make_message(CardMessage { {}, served.number, served.game, served.titles }));
    send(hub_->state());
    if (hub_->game.empty())
        return send(make_message(RefusedMessage { REFUSED_NO_GAME }));
    if (hub_->claims_waiting.count(hash))
        send(make_message(ClaimWaitingMessage {}));
    if (const auto owed = hub_->verdicts_owed.find(hash); owed != hub_->verdicts_owed.end()) {
        send(owed->second);
        hub_->verdicts_owed.erase(owed);
    }
}

void WsSession::watch()
{
    hello_ = true;
    watching_ = true;
    ++hub_->tv_pages;
    hub_->proven(this);
    if (hub_->tv_message)
        send(hub_->tv_message);
}

void WsSession::claim()
{
    if (hash_.empty())
        return send(make_message(RefusedMessage { REFUSED_NO_CARD }));
    if (hub_->game.empty())
        return send(make_message(RefusedMessage { REFUSED_NO_GAME }));
    // A card's claim reaches the host once, however often its phone asks, until the verdict.
    if (hub_->claims_waiting.insert(hash_).second && hub_->events) {
        const ServedCard& card = hub_->cards.at(hash_);
        hub_->events->claimed(card.game, card.number);
    }
    send(make_message(ClaimWaitingMessage {}));
}

void WsSession::send(const Message& message)
{
    if (closing_ || close_after_)
        return;
    // A phone that reads nothing more (gone without a word, or stalled on purpose) is dropped
    // rather than let its queue grow.
    if (out_.size() >= hub_->limits.queued_messages) {
        ++hub_->refusals;
        closing_ = true;
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        return;
    }
    out_.push_back(message);
    if (!writing_ && open_)
        write_next();
}

void WsSession::write_next()
{
    if (out_.empty()) {
        writing_ = false;
        if (close_after_ && !closing_) {
            closing_ = true;
            ws_.async_close(
                *close_after_, [self = shared_from_this()](boost::system::error_code) {});
        }
        return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(*out_.front()),
        [self = shared_from_this()](boost::system::error_code ec, size_t) {
            self->out_.pop_front();
            if (ec) {
                self->out_.clear();
                self->writing_ = false;
                return;
            }
            self->write_next();
        });
}

void WsSession::close_after_queue(std::uint16_t code, std::string reason)
{
    if (closing_ || close_after_)
        return;
    close_after_ = reason_of(code, reason);
    if (!writing_ && open_)
        write_next();
    else if (!open_)
        close_now(code, "closing");
}

void WsSession::close_now(std::uint16_t code, const char* reason)
{
    if (closing_)
        return;
    closing_ = true;
    ++hub_->refusals;
    if (!open_) {
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        return;
    }
    ws_.async_close(
        reason_of(code, reason), [self = shared_from_this()](boost::system::error_code) {});
}

void WsSession::check_deadline(Clock::time_point now)
{
    if (!hello_ && !closing_ && now >= hello_deadline_)
        close_now(websocket::close_code::policy_error, "no hello");
}

} // namespace tunelot::phones

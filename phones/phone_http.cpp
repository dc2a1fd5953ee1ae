// The phone server's HTTP side: the page, the join of a new card, and the upgrade to the
// WebSocket. Beast parses every request within the limits; each broken limit or rule gets its
// HTTP refusal.
#include "phones/phone_hub.h"
#include "phones/phone_peers.h"

namespace tunelot::phones {

namespace {

// No inline script or style anywhere: the page's code and look are resources of their own,
// and the WebSocket goes only to the server that served the page.
constexpr char CONTENT_SECURITY_POLICY[]
    = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
      "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr auto WRITE_TIMEOUT = std::chrono::seconds(10);

std::string refusal_body(const char* reason)
{
    return encode(ConsoleMessage { RefusedMessage { reason } });
}

std::string_view field(const http::request<http::string_body>& request, http::field name)
{
    const auto it = request.find(name);
    return it == request.end() ? std::string_view() : std::string_view(it->value());
}

// A page of another origin may not join nor open the WebSocket: a browser sends the page's
// origin, which must be this server as the Host header names it. Programs that send no Origin
// are no browser page and pass.
bool same_origin(const http::request<http::string_body>& request)
{
    const auto origin = request.find(http::field::origin);
    if (origin == request.end())
        return true;
    return std::string_view(origin->value())
        == "http://" + std::string(field(request, http::field::host));
}

std::string_view path_of(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

} // namespace

HttpSession::HttpSession(tcp::socket socket, std::shared_ptr<Hub> hub, ConnectionSlot slot)
    : stream_(std::move(socket))
    , hub_(std::move(hub))
    , slot_(std::move(slot))
    , buffer_(hub_->limits.header_bytes + hub_->limits.body_bytes + 1024)
{
    hub_->http_sessions.insert(this);
}

HttpSession::~HttpSession()
{
    hub_->proven(this);
    hub_->http_sessions.erase(this);
}

void HttpSession::start()
{
    read();
}

void HttpSession::refuse(tcp::socket socket, std::shared_ptr<Hub> hub, http::status status)
{
    // A connection over the limits: answered at once and closed, without reading its request.
    auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, "application/json");
    response->set(http::field::connection, "close");
    response->set(http::field::retry_after, "5");
    response->body() = refusal_body(REFUSED_BUSY);
    response->prepare_payload();
    ++hub->refusals;
    stream->expires_after(WRITE_TIMEOUT);
    http::async_write(*stream, *response, [stream, response](boost::system::error_code, size_t) {
        boost::system::error_code ignored;
        stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream->socket().close(ignored);
    });
}

void HttpSession::read()
{
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(hub_->limits.header_bytes));
    parser_->body_limit(hub_->limits.body_bytes);
    reading_ = true;
    // The whole request within the limit, however slowly it trickles in; between requests the
    // connection may idle a while.
    deadline_ = Clock::now()
        + (requests_ == 0 ? hub_->limits.request_timeout : hub_->limits.idle_timeout);
    stream_.expires_never();
    hub_->wait_unproven(this);
    http::async_read(stream_, buffer_, *parser_,
        [self = shared_from_this()](boost::system::error_code ec, size_t) { self->on_read(ec); });
}

void HttpSession::check_deadline(Clock::time_point now)
{
    if (waiting_join_ && now >= deadline_) {
        // The console could not answer in time (the card, if it comes, stays issued).
        waiting_join_ = false;
        const std::shared_ptr<HttpSession> keep = shared_from_this();
        hub_->joins.erase(join_id_);
        return refuse_with(http::status::service_unavailable, REFUSED_BUSY, true);
    }
    if (reading_ && now >= deadline_ && !timed_out_) {
        timed_out_ = true;
        boost::system::error_code ignored;
        stream_.socket().cancel(ignored);
    }
}

void HttpSession::close()
{
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
}

void HttpSession::make_room()
{
    // Only ever while it waits for a request: no join of its own, no answer being written.
    evicted_ = true;
    slot_.reset();
    close();
}

void HttpSession::on_read(boost::system::error_code ec)
{
    reading_ = false;
    hub_->proven(this);
    if (hub_->stopping || evicted_)
        return close();
    if (timed_out_) {
        // Nothing had come since the last answer: an idle connection simply closes.
        if (buffer_.size() == 0 && requests_ > 0)
            return close();
        return refuse_with(http::status::request_timeout, REFUSED_BAD_REQUEST, true);
    }
    if (ec == http::error::end_of_stream || ec == net::error::eof
        || ec == net::error::connection_reset || ec == net::error::operation_aborted)
        return close();
    if (ec == http::error::header_limit)
        return refuse_with(
            http::status::request_header_fields_too_large, REFUSED_BAD_REQUEST, true);
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow)
        return refuse_with(http::status::payload_too_large, REFUSED_BAD_REQUEST, true);
    if (ec)
        return refuse_with(http::status::bad_request, REFUSED_BAD_REQUEST, true);
    ++requests_;
    handle(parser_->release());
}

void HttpSession::handle(Request request)
{
    version_ = request.version();
    keep_alive_ = request.keep_alive() && requests_ < hub_->limits.requests_per_connection;
    const std::string_view host = field(request, http::field::host);
    // Exactly one Host header: with two, which one a check reads and which one a proxy or the
    // Origin rule reads could differ.
    if (host.empty() || request.count(http::field::host) != 1)
        return refuse_with(http::status::bad_request, REFUSED_BAD_REQUEST, true);
    // Only an address, never a name: a name that resolves to this machine is how another site's
    // page would reach it (DNS rebinding).
    if (!host_header_address(host))
        return refuse_with(http::status::misdirected_request, REFUSED_BAD_REQUEST, true);
    const std::string_view path = path_of(request.target());
    const bool get = request.method() == http::verb::get;
    if (path == "/ws") {
        if (!get || !websocket::is_upgrade(request))
            return refuse_with(http::status::upgrade_required, REFUSED_BAD_REQUEST, true);
        // The key must be a nonce of 16 bytes in base64, and only one: anything else is not a
        // WebSocket client's handshake.
        if (request.count(http::field::sec_websocket_key) != 1
            || !websocket_key_valid(field(request, http::field::sec_websocket_key)))
            return refuse_with(http::status::bad_request, REFUSED_BAD_REQUEST, true);
        if (!same_origin(request))
            return refuse_with(http::status::forbidden, REFUSED_BAD_REQUEST, true);
        return upgrade(std::move(request));
    }
    if (path == "/join") {
        if (request.method() != http::verb::post)
            return refuse_with(http::status::method_not_allowed, REFUSED_BAD_REQUEST, !keep_alive_);
        return join(request);
    }
    const std::string* body = nullptr;
    std::string_view type;
    if (path == "/" || path == "/index.html") {
        body = &hub_->page.html;
        type = "text/html; charset=utf-8";
    } else if (path == "/phone.js") {
        body = &hub_->page.js;
        type = "text/javascript; charset=utf-8";
    } else if (path == "/phone.css") {
        body = &hub_->page.css;
        type = "text/css; charset=utf-8";
    } else if (path == "/tv" || path == "/tv/") {
        body = &hub_->page.tv_html;
        type = "text/html; charset=utf-8";
    } else if (path == "/tv.js") {
        body = &hub_->page.tv_js;
        type = "text/javascript; charset=utf-8";
    } else if (path == "/tv.css") {
        body = &hub_->page.tv_css;
        type = "text/css; charset=utf-8";
    }
    if (body && body->empty())
        body = nullptr; // a server without the TV page
    if (!body)
        return refuse_with(http::status::not_found, REFUSED_BAD_REQUEST, !keep_alive_);
    if (!get)
        return refuse_with(http::status::method_not_allowed, REFUSED_BAD_REQUEST, !keep_alive_);
    respond(http::status::ok, *body, type, !keep_alive_);
}

void HttpSession::join(const Request& request)
{
    // A JSON body can only come from another site's page after a preflight, which this server
    // never grants; a form post cannot send it.
    const std::string_view content_type = field(request, http::field::content_type);
    if (!same_origin(request))
        return refuse_with(http::status::forbidden, REFUSED_BAD_REQUEST, true);
    if (content_type.substr(0, content_type.find(';')) != "application/json")
        return refuse_with(http::status::unsupported_media_type, REFUSED_BAD_REQUEST, true);
    if (hub_->game.empty() || !hub_->events)
        return refuse_with(http::status::conflict, REFUSED_NO_GAME, !keep_alive_);
    if (static_cast<int>(hub_->joins.size()) >= hub_->limits.joins_waiting)
        return refuse_with(http::status::service_unavailable, REFUSED_BUSY, true);
    if (!hub_->game_has_room())
        return refuse_with(http::status::conflict, REFUSED_GAME_FULL, !keep_alive_);
    if (!hub_->take_card_budget(slot_->peer()))
        return refuse_with(http::status::too_many_requests, REFUSED_TOO_MANY_CARDS, !keep_alive_);
    join_id_ = hub_->next_join++;
    hub_->joins.emplace(join_id_, shared_from_this());
    waiting_join_ = true;
    deadline_ = Clock::now() + hub_->limits.join_timeout;
    hub_->events->join_requested(join_id_);
}

void HttpSession::answer_join(const std::optional<IssuedCard>& issued)
{
    if (!waiting_join_)
        return;
    waiting_join_ = false;
    if (!issued)
        return refuse_with(http::status::conflict, REFUSED_NO_GAME, !keep_alive_);
    CardMessage card { issued->secret, issued->card.number, issued->card.game,
        issued->card.titles };
    respond(http::status::ok, encode(ConsoleMessage { std::move(card) }), "application/json",
        !keep_alive_);
}

void HttpSession::refuse_join()
{
    if (!waiting_join_)
        return;
    waiting_join_ = false;
    refuse_with(http::status::service_unavailable, REFUSED_BUSY, !keep_alive_);
}

void HttpSession::upgrade(Request request)
{
    // The connection and its count move to the WebSocket; this session ends with its handler.
    hub_->http_sessions.erase(this);
    auto ws = std::make_shared<WsSession>(std::move(stream_), hub_, std::move(*slot_));
    slot_.reset();
    ws->accept(std::move(request));
}

void HttpSession::respond(http::status status, std::string body, std::string_view type, bool close)
{
    response_ = std::make_shared<Response>(status, version_);
    response_->set(http::field::content_type, type);
    response_->set(http::field::cache_control, "no-store");
    response_->set("Content-Security-Policy", CONTENT_SECURITY_POLICY);
    response_->set("X-Content-Type-Options", "nosniff");
    response_->set("X-Frame-Options", "DENY");
    response_->set("Referrer-Policy", "no-referrer");
    response_->set("Cross-Origin-Resource-Policy", "same-origin");
    if (status == http::status::too_many_requests || status == http::status::service_unavailable)
        response_->set(http::field::retry_after, "60");
    response_->keep_alive(!close);
    response_->body() = std::move(body);
    response_->prepare_payload();
    stream_.expires_after(WRITE_TIMEOUT);
    http::async_write(stream_, *response_,
        [self = shared_from_this(), close](
            boost::system::error_code ec, size_t) { self->on_written(ec, close); });
}

void HttpSession::refuse_with(http::status status, const char* reason, bool close)
{
    ++hub_->refusals;
    respond(status, refusal_body(reason), "application/json", close);
}

void HttpSession::on_written(boost::system::error_code ec, bool close)
{
    response_.reset();
    if (ec || close || hub_->stopping)
        return this->close();
    read();
}

} // namespace tunelot::phones

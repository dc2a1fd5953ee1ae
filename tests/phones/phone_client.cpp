#include "tests/phones/phone_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <strings.h>

namespace tunelot::phones::testing {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// A TCP connection from `source` to the server on 127.0.0.1.
bool connect_from(tcp::socket& socket, unsigned short port, const std::string& source)
{
    boost::system::error_code ec;
    socket.open(tcp::v4(), ec);
    if (!source.empty())
        socket.bind(tcp::endpoint(net::ip::make_address(source), 0), ec);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

// Runs the context until `done` or the time is up.
void run_until(net::io_context& ioc, const bool& done, std::chrono::milliseconds limit)
{
    // A context that ran out of work in an earlier call stays stopped, and run_one_for would then
    // return at once without running the new operation.
    ioc.restart();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < end)
        ioc.run_one_for(end - std::chrono::steady_clock::now());
}

} // namespace

std::string HttpReply::header(std::string_view name) const
{
    // Names compare without regard to case and the first match wins. An absent header and an empty
    // one both give an empty string.
    for (const auto& [field, value] : fields)
        if (field.size() == name.size() && strncasecmp(field.data(), name.data(), name.size()) == 0)
            return value;
    return {};
}

struct RawConnection::Impl
{
    // Declared before the socket, so that it is destroyed after it: the socket needs its context
    // to the end.
    net::io_context ioc;
    tcp::socket socket { ioc };
    beast::flat_buffer buffer;
    bool connected = false;
};

RawConnection::RawConnection(unsigned short port, const std::string& source)
    : impl_(std::make_unique<Impl>())
{
    impl_->connected = connect_from(impl_->socket, port, source);
}

// Defined here, where Impl is complete, because unique_ptr must be able to delete it.
RawConnection::~RawConnection() = default;

bool RawConnection::connected() const
{
    return impl_->connected;
}

bool RawConnection::send(std::string_view bytes)
{
    boost::system::error_code ec;
    net::write(impl_->socket, net::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
}

HttpReply RawConnection::read(std::chrono::milliseconds limit)
{
    HttpReply reply;
    http::response_parser<http::string_body> parser;
    // 1 << 20 is 1,048,576 bytes; a longer body ends the read with an error, and the caller gets
    // an empty reply.
    parser.body_limit(1 << 20);
    bool done = false;
    boost::system::error_code result;
    http::async_read(
        impl_->socket, impl_->buffer, parser, [&](boost::system::error_code ec, size_t) {
            result = ec;
            done = true;
        });
    run_until(impl_->ioc, done, limit);
    if (!done) {
        // The handler holds references to this call's locals. Cancelling makes it complete, and
        // the second run lets it do so before they go out of scope.
        impl_->socket.cancel();
        run_until(impl_->ioc, done, 1s);
        return reply;
    }
    if (result)
        return reply;
    http::response<http::string_body> response = parser.release();
    reply.status = static_cast<int>(response.result_int());
    reply.body = response.body();
    for (const auto& field : response)
        reply.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    // need_eof is also true for a reply whose body has neither a length nor chunks and so ends
    // only with the connection; that counts as not kept alive.
    reply.keep_alive = !response.need_eof();
    return reply;
}

bool RawConnection::closed_by_server(std::chrono::milliseconds limit)
{
    // Reads the socket itself, not `buffer`, so bytes that read() already took in are not seen
    // here. A byte that arrives is consumed and means "not closed"; so does silence until the
    // limit.
    char byte = 0;
    bool done = false;
    boost::system::error_code result;
    impl_->socket.async_read_some(net::buffer(&byte, 1), [&](boost::system::error_code ec, size_t) {
        result = ec;
        done = true;
    });
    run_until(impl_->ioc, done, limit);
    if (!done) {
        impl_->socket.cancel();
        run_until(impl_->ioc, done, 1s);
        return false;
    }
    // End of stream and a reset both arrive as an error, and either counts as closed.
    return static_cast<bool>(result);
}

std::string http_request(std::string_view method, std::string_view target, std::string_view body,
    std::string_view extra_headers, std::string_view host)
{
    std::string r;
    r.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: ").append(host);
    // `extra_headers` goes in as it stands, so each header in it must end with its own \r\n.
    r.append("\r\n").append(extra_headers);
    // A POST states its length even when empty: "{}" gives Content-Length: 2, no body gives 0. A
    // GET without a body has no such header.
    if (!body.empty() || method == "POST")
        r.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    r.append("\r\n").append(body);
    return r;
}

std::string join_request(std::string_view extra)
{
    return http_request("POST", "/join", "{}", extra);
}

HttpReply fetch(unsigned short port, const std::string& request, const std::string& source,
    std::chrono::milliseconds limit)
{
    RawConnection connection(port, source);
    if (!connection.connected() || !connection.send(request))
        return {};
    return connection.read(limit);
}

std::optional<CardMessage> join_card(unsigned short port, const std::string& source)
{
    const HttpReply reply = fetch(port, join_request(), source, 15s);
    if (reply.status != 200)
        return std::nullopt;
    // A 200 is not enough: the body must decode, and to a card rather than another kind of console
    // message.
    std::optional<ConsoleMessage> message = decode_console_message(reply.body);
    if (!message || !std::holds_alternative<CardMessage>(*message))
        return std::nullopt;
    return std::get<CardMessage>(*message);
}

struct WsClient::Impl
{
    net::io_context ioc;
    websocket::stream<beast::tcp_stream> ws { ioc };
    websocket::response_type response;
    beast::flat_buffer in;
    bool open = false;
    // Stays 0 until a read fails and the stream has a close code to give.
    int close_code = 0;

    tcp::socket& socket() { return beast::get_lowest_layer(ws).socket(); }
};

WsClient::WsClient(unsigned short port, const std::string& source, const std::string& origin)
    : impl_(std::make_unique<Impl>())
{
    Impl& c = *impl_;
    if (!connect_from(c.socket(), port, source))
        return;
    // Must be set before the handshake, whose request it changes. The stream keeps the decorator,
    // hence the copy of `origin`.
    if (!origin.empty())
        c.ws.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
    bool done = false;
    boost::system::error_code result;
    c.ws.async_handshake(
        c.response, "127.0.0.1:" + std::to_string(port), "/ws", [&](boost::system::error_code ec) {
            result = ec;
            done = true;
        });
    run_until(c.ioc, done, 5s);
    c.open = done && !result;
}

WsClient::~WsClient() = default;

bool WsClient::open() const
{
    return impl_->open;
}

bool WsClient::send(std::string_view text, bool binary)
{
    Impl& c = *impl_;
    c.ws.binary(binary);
    bool done = false;
    boost::system::error_code result;
    c.ws.async_write(
        net::buffer(text.data(), text.size()), [&](boost::system::error_code ec, size_t) {
            result = ec;
            done = true;
        });
    run_until(c.ioc, done, 5s);
    return done && !result;
}

void WsClient::set_fragmenting(std::size_t bytes)
{
    // Splits later messages into frames of at most `bytes` of payload: with 8, a 20-byte message
    // goes out as 8, 8 and 4. Beast throws for sizes under 8.
    impl_->ws.auto_fragment(true);
    impl_->ws.write_buffer_bytes(bytes);
}

bool WsClient::write_raw(std::string_view bytes)
{
    Impl& c = *impl_;
    bool done = false;
    boost::system::error_code result;
    // Goes beneath the WebSocket layer, which adds no frame header or mask: the caller supplies
    // the frame's exact bytes.
    net::async_write(c.socket(), net::buffer(bytes.data(), bytes.size()),
        [&](boost::system::error_code ec, size_t) {
            result = ec;
            done = true;
        });
    run_until(c.ioc, done, 5s);
    if (!done) {
        c.socket().cancel();
        run_until(c.ioc, done, 1s);
        return false;
    }
    return !result;
}

std::optional<std::string> WsClient::receive(std::chrono::milliseconds limit)
{
    Impl& c = *impl_;
    if (!c.open)
        return std::nullopt;
    bool done = false;
    boost::system::error_code result;
    // Completes on a whole message, its fragments joined; pings and pongs are handled inside the
    // read and not returned.
    c.ws.async_read(c.in, [&](boost::system::error_code ec, size_t) {
        result = ec;
        done = true;
    });
    run_until(c.ioc, done, limit);
    if (!done) {
        // Running out of time ends this client's reading for good, so a short limit cannot be used
        // to poll: the next receive returns nullopt at once.
        c.socket().cancel();
        run_until(c.ioc, done, 1s);
        c.open = false; // a cancelled read leaves the stream unusable
        return std::nullopt;
    }
    if (result) {
        c.open = false;
        // The server's close frame, even where the connection's end went less well.
        c.close_code = c.ws.reason().code;
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(c.in.data());
    // async_read appends to the buffer, so without this the next message would begin with this
    // one's text.
    c.in.consume(c.in.size());
    return text;
}

int WsClient::wait_closed(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Messages that arrive meanwhile are read and dropped. If the time runs out first, the last
    // receive marks the client as not open and the result is 0.
    while (impl_->open && std::chrono::steady_clock::now() < end)
        receive(std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now()));
    return impl_->close_code;
}

int WsClient::close_code() const
{
    return impl_->close_code;
}

void WsClient::vanish()
{
    boost::system::error_code ec;
    // Closes the TCP socket with no WebSocket close frame, as when a phone drops off the network.
    impl_->socket().close(ec);
    impl_->open = false;
}

struct PortInUse::Impl
{
    net::io_context ioc;
    // Port 0 makes the system pick a free port; the acceptor then holds it, listening, until this
    // object is destroyed.
    tcp::acceptor acceptor { ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0) };
};

PortInUse::PortInUse()
    : impl_(std::make_unique<Impl>())
{ }

PortInUse::~PortInUse() = default;

unsigned short PortInUse::port() const
{
    // Asks the socket, since the endpoint it was given named only port 0.
    return impl_->acceptor.local_endpoint().port();
}

} // namespace tunelot::phones::testing

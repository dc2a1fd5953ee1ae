// A phone for the tests: HTTP requests (well formed or not) and a WebSocket, over loopback,
// each step bounded in time. Built on Boost.Beast like the server, with its own io_context on
// the calling thread.
#pragma once

#include "phones/phone_protocol.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <string>

namespace tunelot::phones::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// A TCP connection from `source` (an address of 127.0.0.0/8, so that tests can be many phones)
// to the server on 127.0.0.1.
inline bool connect_from(tcp::socket& socket, unsigned short port, const std::string& source)
{
    boost::system::error_code ec;
    socket.open(tcp::v4(), ec);
    if (!source.empty())
        socket.bind(tcp::endpoint(net::ip::make_address(source), 0), ec);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

struct HttpReply
{
    int status = 0; // 0: no answer
    std::string body;
    http::response<http::string_body> response;
};

// Runs the context until `done` or the time is up.
inline void run_until(net::io_context& ioc, const bool& done, std::chrono::milliseconds limit)
{
    ioc.restart();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < end)
        ioc.run_one_for(end - std::chrono::steady_clock::now());
}

// One connection that can send anything and read HTTP answers.
class RawConnection
{
public:
    explicit RawConnection(unsigned short port, const std::string& source = "127.0.0.1")
        : socket_(ioc_)
    {
        connected_ = connect_from(socket_, port, source);
    }
    bool connected() const { return connected_; }
    tcp::socket& socket() { return socket_; }

    bool send(std::string_view bytes)
    {
        boost::system::error_code ec;
        net::write(socket_, net::buffer(bytes.data(), bytes.size()), ec);
        return !ec;
    }

    // The next answer; status 0 when none came in time or the connection closed first.
    HttpReply read(std::chrono::milliseconds limit = 5s)
    {
        HttpReply reply;
        http::response_parser<http::string_body> parser;
        parser.body_limit(1 << 20);
        bool done = false;
        boost::system::error_code result;
        http::async_read(socket_, buffer_, parser, [&](boost::system::error_code ec, size_t) {
            result = ec;
            done = true;
        });
        run_until(ioc_, done, limit);
        if (!done) {
            socket_.cancel();
            run_until(ioc_, done, 1s);
            return reply;
        }
        if (result)
            return reply;
        reply.response = parser.release();
        reply.status = static_cast<int>(reply.response.result_int());
        reply.body = reply.response.body();
        return reply;
    }

    // Whether the server closed the connection within the time.
    bool closed_by_server(std::chrono::milliseconds limit = 5s)
    {
        char byte = 0;
        bool done = false;
        boost::system::error_code result;
        socket_.async_read_some(net::buffer(&byte, 1), [&](boost::system::error_code ec, size_t) {
            result = ec;
            done = true;
        });
        run_until(ioc_, done, limit);
        if (!done) {
            socket_.cancel();
            run_until(ioc_, done, 1s);
            return false;
        }
        return static_cast<bool>(result);
    }

private:
    net::io_context ioc_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
    bool connected_ = false;
};

inline std::string http_request(std::string_view method, std::string_view target,
    std::string_view body = {}, std::string_view extra_headers = {},
    std::string_view host = "127.0.0.1")
{
    std::string r;
    r.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: ").append(host);
    r.append("\r\n").append(extra_headers);
    if (!body.empty() || method == "POST")
        r.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    r.append("\r\n").append(body);
    return r;
}

inline std::string join_request(std::string_view extra = "Content-Type: application/json\r\n")
{
    return http_request("POST", "/join", "{}", extra);
}

// One request on a connection of its own.
inline HttpReply fetch(unsigned short port, const std::string& request,
    const std::string& source = "127.0.0.1", std::chrono::milliseconds limit = 5s)
{
    RawConnection connection(port, source);
    if (!connection.connected() || !connection.send(request))
        return {};
    return connection.read(limit);
}

// A new card, as the page asks for it.
inline std::optional<CardMessage> join_card(
    unsigned short port, const std::string& source = "127.0.0.1")
{
    const HttpReply reply = fetch(port, join_request(), source, 15s);
    if (reply.status != 200)
        return std::nullopt;
    std::optional<ConsoleMessage> message = decode_console_message(reply.body);
    if (!message || !std::holds_alternative<CardMessage>(*message))
        return std::nullopt;
    return std::get<CardMessage>(*message);
}

class WsClient
{
public:
    explicit WsClient(unsigned short port, const std::string& source = "127.0.0.1",
        const std::string& origin = {})
        : ws_(ioc_)
    {
        tcp::socket& socket = beast::get_lowest_layer(ws_).socket();
        if (!connect_from(socket, port, source))
            return;
        if (!origin.empty())
            ws_.set_option(websocket::stream_base::decorator(
                [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
        bool done = false;
        boost::system::error_code result;
        ws_.async_handshake(response_, "127.0.0.1:" + std::to_string(port), "/ws",
            [&](boost::system::error_code ec) {
                result = ec;
                done = true;
            });
        run_until(ioc_, done, 5s);
        open_ = done && !result;
    }

    bool open() const { return open_; }
    const websocket::response_type& handshake_response() const { return response_; }
    websocket::stream<beast::tcp_stream>& stream() { return ws_; }
    net::io_context& context() { return ioc_; }

    bool send(std::string_view text, bool binary = false)
    {
        ws_.binary(binary);
        bool done = false;
        boost::system::error_code result;
        ws_.async_write(
            net::buffer(text.data(), text.size()), [&](boost::system::error_code ec, size_t) {
                result = ec;
                done = true;
            });
        run_until(ioc_, done, 5s);
        return done && !result;
    }
    bool send(const PhoneMessage& message) { return send(encode(message)); }

    // The next message; nothing when the connection closed (see close_code) or the time ran out.
    std::optional<std::string> receive(std::chrono::milliseconds limit = 5s)
    {
        if (!open_)
            return std::nullopt;
        bool done = false;
        boost::system::error_code result;
        ws_.async_read(in_, [&](boost::system::error_code ec, size_t) {
            result = ec;
            done = true;
        });
        run_until(ioc_, done, limit);
        if (!done) {
            beast::get_lowest_layer(ws_).socket().cancel();
            run_until(ioc_, done, 1s);
            open_ = false; // a cancelled read leaves the stream unusable
            return std::nullopt;
        }
        if (result) {
            open_ = false;
            // The server's close frame, even where the connection's end went less well.
            close_code_ = ws_.reason().code;
            return std::nullopt;
        }
        std::string text = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        return text;
    }

    // Messages until one of type T; nothing when the connection closes or the time is up.
    template <class T> std::optional<T> wait_for(std::chrono::milliseconds limit = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            std::optional<std::string> text = receive(left);
            if (!text)
                return std::nullopt;
            std::optional<ConsoleMessage> message = decode_console_message(*text);
            if (message && std::holds_alternative<T>(*message))
                return std::get<T>(*message);
        }
        return std::nullopt;
    }

    // Reads until the server closes; its close code, or 0.
    int wait_closed(std::chrono::milliseconds limit = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (open_ && std::chrono::steady_clock::now() < end)
            receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now()));
        return close_code_;
    }
    int close_code() const { return close_code_; }

    // Drops the connection without a word, as a phone whose Wi-Fi went does.
    void vanish()
    {
        boost::system::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
        open_ = false;
    }

private:
    net::io_context ioc_;
    websocket::stream<beast::tcp_stream> ws_;
    websocket::response_type response_;
    beast::flat_buffer in_;
    bool open_ = false;
    int close_code_ = 0;
};

} // namespace tunelot::phones::testing

// A phone for the tests: HTTP requests (well formed or not) and a WebSocket, over loopback,
// each step bounded in time. Built on Boost.Beast like the server, with its own io_context on
// the calling thread; Beast stays in phone_client.cpp, compiled once for every test program
// (its templates cost each source that includes them many seconds).
#pragma once

#include "phones/phone_protocol.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tunelot::phones::testing {

using namespace std::chrono_literals;

struct HttpReply
{
    int status = 0; // 0: no answer
    std::string body;
    // Every header field as it came, in order.
    std::vector<std::pair<std::string, std::string>> fields;
    // Whether the connection carries another request after this answer (HTTP/1.1 keep-alive,
    // the answer's end known without the connection's).
    bool keep_alive = false;

    // The first field of that name (any case), empty when there is none.
    std::string header(std::string_view name) const;
    bool keeps_alive() const { return keep_alive; }
};

// One connection from `source` (an address of 127.0.0.0/8, so that tests can be many phones)
// to the server on 127.0.0.1, that can send anything and read HTTP answers.
class RawConnection
{
public:
    explicit RawConnection(unsigned short port, const std::string& source = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const;
    bool send(std::string_view bytes);
    // The next answer; status 0 when none came in time or the connection closed first.
    HttpReply read(std::chrono::milliseconds limit = 5s);
    // Whether the server closed the connection within the time.
    bool closed_by_server(std::chrono::milliseconds limit = 5s);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string http_request(std::string_view method, std::string_view target,
    std::string_view body = {}, std::string_view extra_headers = {},
    std::string_view host = "127.0.0.1");

std::string join_request(std::string_view extra = "Content-Type: application/json\r\n");

// One request on a connection of its own.
HttpReply fetch(unsigned short port, const std::string& request,
    const std::string& source = "127.0.0.1", std::chrono::milliseconds limit = 5s);

// A new card, as the page asks for it.
std::optional<CardMessage> join_card(unsigned short port, const std::string& source = "127.0.0.1");

class WsClient
{
public:
    explicit WsClient(unsigned short port, const std::string& source = "127.0.0.1",
        const std::string& origin = {});
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    bool open() const;

    bool send(std::string_view text, bool binary = false);
    bool send(const PhoneMessage& message) { return send(encode(message)); }

    // Messages from here on are sent in frames of at most `bytes` each, as one message.
    void set_fragmenting(std::size_t bytes);
    // Bytes straight onto the connection under the WebSocket (a frame begun, say).
    bool write_raw(std::string_view bytes);

    // The next message; nothing when the connection closed (see close_code) or the time ran out.
    std::optional<std::string> receive(std::chrono::milliseconds limit = 5s);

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
    int wait_closed(std::chrono::milliseconds limit = 5s);
    int close_code() const;

    // Drops the connection without a word, as a phone whose Wi-Fi went does.
    void vanish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A port of 127.0.0.1 listened on for as long as this lives, as by another program.
class PortInUse
{
public:
    PortInUse();
    ~PortInUse();
    PortInUse(const PortInUse&) = delete;
    PortInUse& operator=(const PortInUse&) = delete;

    unsigned short port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tunelot::phones::testing

// A console with phones on, on loopback, under a temporary home; clients run on a thread of
// their own while the test's UI thread goes on serving the console's part.
#pragma once

#include "tests/phones/phone_client.h"
#include "tests/phones/phone_console.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

namespace tunelot::phones::testing {

// Runs f on a thread of its own while this (the UI) thread handles its events, until f is done
// or the time is up; f's result.
template <class F> auto while_console_runs(F f, std::chrono::seconds limit = 60s)
{
    auto future = std::async(std::launch::async, std::move(f));
    const auto end = std::chrono::steady_clock::now() + limit;
    while (
        future.wait_for(2ms) != std::future_status::ready && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

// Handles the UI thread's events until pred holds or the time is up; whether it holds.
template <class P> bool wait_until(P pred, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// Ports for a server that is turned off and on again on the same port: a few dozen drawn from
// below the system's range for outgoing connections (32768 and up on Linux), where no client
// socket of this or another test takes one while the server is off.
inline QList<quint16> unlikely_ports()
{
    QList<quint16> ports;
    for (int i = 0; i < 40; ++i)
        ports.append(static_cast<quint16>(20000 + QRandomGenerator::global()->bounded(10000)));
    return ports;
}

inline QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PhonesFixture : public ::testing::Test
{
protected:
    static constexpr char GAME[] = "Pub Night";

    // Ports to try, 0 for one the system picks.
    void start(PhoneLimits limits = {}, const QStringList& extra_titles = {},
        const QList<quint16>& ports = { 0 })
    {
        ASSERT_TRUE(home_.isValid());
        PhonesSetup setup;
        setup.bind_address = QStringLiteral("127.0.0.1");
        setup.ports = ports;
        setup.limits = limits;
        console_ = std::make_unique<PhoneConsole>(data_folder(), setup);
        console_->add_game(QString::fromLatin1(GAME), 40, extra_titles);
        console_->add_game(QStringLiteral("Second Game"), 30);
        console_->choose_game(QString::fromLatin1(GAME));
        ASSERT_TRUE(console_->phones().set_on(true));
        port_ = console_->phones().port();
        ASSERT_NE(port_, 0);
    }

    // Every write asked for so far is on the disk.
    void settle()
    {
        QCoreApplication::processEvents();
        console_->writer().wait_written();
        QCoreApplication::processEvents();
        console_->writer().wait_written();
    }

    QString data_folder() const { return home_.filePath(QStringLiteral("data")); }
    QString phone_cards_path() const { return console_->phones().path(); }

    // A card joined from source, its hello said on a WebSocket of its own; the client holds it.
    struct Phone
    {
        CardMessage card;
        std::unique_ptr<WsClient> ws;
    };
    Phone join_phone(const std::string& source = "127.0.0.1")
    {
        Phone phone;
        const unsigned short port = port_;
        std::optional<CardMessage> card
            = while_console_runs([port, source] { return join_card(port, source); });
        if (!card)
            return phone;
        phone.card = *card;
        phone.ws = std::make_unique<WsClient>(port, source);
        phone.ws->send(HelloMessage { card->secret });
        return phone;
    }

    QTemporaryDir home_;
    std::unique_ptr<PhoneConsole> console_;
    unsigned short port_ = 0;
};

} // namespace tunelot::phones::testing

// A one-shot timer that knows how much of its time is left, so that it can be paused and
// resumed: the song's play time, the title's reveal and the automatic advance are each one.
// It runs on the thread that owns it (the UI thread) and tells its expiry by a signal.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <optional>

namespace tunelot {

class Deadline final : public QObject
{
    Q_OBJECT

public:
    explicit Deadline(QObject* parent = nullptr);

    // Expires `ms` milliseconds from now (at once for nought or less); replaces a running one.
    void start(double ms);
    // Stops without expiring.
    void stop();
    // Stops and gives the milliseconds that were left (never below 0); nothing when it was not
    // running.
    std::optional<double> pause();
    bool running() const { return timer_.isActive(); }
    // Milliseconds left while running, else 0.
    double remaining_ms() const;

Q_SIGNALS:
    void expired();

private:
    QTimer timer_;
    QElapsedTimer since_;
    double length_ms_ = 0;
};

} // namespace tunelot

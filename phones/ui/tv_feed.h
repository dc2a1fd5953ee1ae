// The TV pages' feed: what the console's own TV shows (the played titles, the revealed title,
// the pattern, the winner check, the venue's caption and colour, the join code) handed to the
// phone server as one message, sent whole at each change. The console's part of "/tv": a page
// only ever receives it.
#pragma once

#include "guest/frame_composer.h"
#include "phones/phone_protocol.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace tunelot::phones {

class PhonesController;

// The TV's state as a TV page shows it. `join_qr` and `join_text`: the join code's rows and
// the short address, while phones are on.
TvState tv_state_of(const GuestState& state, const QStringList& join_qr, const QString& join_text);

class TvFeed final : public QObject
{
    Q_OBJECT

public:
    // `snapshot` gives what the TV shows now (GuestController::snapshot).
    TvFeed(
        PhonesController& phones, std::function<GuestState()> snapshot, QObject* parent = nullptr);

    // Something the TV shows changed: told once, at the next turn of the event loop, however
    // many changes came in this one (a song's end enters the history and clears the reveal).
    void changed();
    // Tells it now (tests).
    void send_now();

private:
    PhonesController& phones_;
    std::function<GuestState()> snapshot_;
    QTimer timer_;
    QString qr_of_; // the address join_qr_ encodes
    QStringList join_qr_;
};

} // namespace tunelot::phones

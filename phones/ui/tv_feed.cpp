// The TV pages' feed: the guest screen's state for the phone server.
#include "phones/ui/tv_feed.h"

#include "common/brand.h"
#include "phones/ui/join_qr.h"
#include "phones/ui/phones_controller.h"

namespace tunelot::phones {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

// Reads only its arguments, so the result is a whole new state each time; fields whose condition
// fails keep the defaults of `TvState`.
TvState tv_state_of(const GuestState& s, const QStringList& join_qr, const QString& join_text)
{
    TvState tv;
    tv.caption = utf8(s.caption);
    tv.accent = utf8(s.accent.name());
    tv.game = utf8(s.game_name);
    tv.pattern = utf8(s.current_game_mode);
    for (const CellMask frame : s.pattern.frames)
        tv.pattern_frames.push_back(static_cast<std::uint32_t>(frame));
    tv.cells_anywhere = s.pattern.cells_anywhere;
    tv.played.reserve(static_cast<size_t>(s.played_history.size()));
    for (const HistoryEntry& entry : s.played_history)
        tv.played.push_back({ static_cast<long long>(entry.number), utf8(entry.title) });
    // Needs both the reveal flag and a song, so a song that is current but not yet revealed never
    // reaches the pages.
    if (s.song_revealed && s.current_song)
        tv.revealed = utf8(*s.current_song);
    if (s.verification_active) {
        // Titles and marks are pushed in pairs, so one index means the same square in both; a list
        // of 30 songs gives 25 pairs, a list of 10 gives 10.
        TvCheck check;
        check.card = s.verification_cid.value_or(0);
        // Marked as the TV marks them: played, or "FREE SPACE".
        for (qsizetype i = 0; i < std::min<qsizetype>(s.verification_songs.size(), 25); ++i) {
            const QString& title = s.verification_songs[i];
            check.titles.push_back(utf8(title));
            check.marked.push_back(
                title == QLatin1String(FREE_SPACE) || s.played_song_titles.contains(title));
        }
        tv.check = std::move(check);
    }
    tv.stage = utf8(s.stage_text);
    tv.prize = utf8(s.prize_text);
    tv.next = utf8(s.next_text);
    tv.join = utf8(join_text);
    for (const QString& row : join_qr)
        tv.join_qr.push_back(utf8(row));
    return tv;
}

// `phones` is held by reference and must outlive the feed; `snapshot` is called at each send and
// must not be empty.
TvFeed::TvFeed(PhonesController& phones, std::function<GuestState()> snapshot, QObject* parent)
    : QObject(parent)
    , phones_(phones)
    , snapshot_(std::move(snapshot))
{
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &TvFeed::send_now);
}

void TvFeed::changed()
{
    // A pending send also covers this change, because the snapshot is taken when the timer fires,
    // not here.
    if (!timer_.isActive())
        timer_.start();
}

void TvFeed::send_now()
{
    // A direct call takes the place of a pending send, which would otherwise repeat it.
    timer_.stop();
    const QString url = phones_.is_on() ? phones_.join_url() : QString();
    // The rows are rebuilt only when the address differs from the last send; an empty address, as
    // when phones are off, clears them.
    if (url != qr_of_) {
        qr_of_ = url;
        join_qr_ = url.isEmpty() ? QStringList() : join_qr_rows(url);
    }
    const GuestState state = snapshot_();
    // The join text follows the address, not the snapshot alone, so it goes out empty whenever the
    // code does.
    phones_.set_tv_state(tv_state_of(state, join_qr_, url.isEmpty() ? QString() : state.join_text));
}

} // namespace tunelot::phones

#include "round/round.h"

#include "library/play_order.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <algorithm>
#include <functional>

namespace tunelot {

Round::Round(QObject* parent)
    : QObject(parent)
    , order_(shuffled_positions)
{ }

void Round::draw_song_id()
{
    song_id_ = QRandomGenerator::global()->bounded(1000, 10000);
}

void Round::select_game(const QString& name, SongListPtr songs)
{
    leave_song();
    game_ = name;
    songs_ = std::move(songs);
    queue_ = order_(static_cast<int>(song_total()));
    history_.clear();
    titles_.clear();
    // A new game is a new round: its stages are played from the first.
    stages_.restart();
    Q_EMIT game_selected();
}

std::optional<SongEntry> Round::take_next_song()
{
    // Selection and deletion keep the positions valid; one that is not is passed over rather
    // than read out of range.
    const auto size = static_cast<int>(song_total());
    while (!queue_.empty() && (queue_.front() < 0 || queue_.front() >= size))
        queue_.pop_front();
    if (queue_.empty())
        return std::nullopt;
    const SongEntry song = (*songs_)[static_cast<size_t>(queue_.front())];
    queue_.pop_front();
    draw_song_id();
    current_song_ = song.title;
    current_song_file_ = song.file;
    song_in_round_ = true;
    // A new title is never shown revealed, even before its sound begins or when its start fails.
    revealed_ = false;
    titles_.insert(song.title);
    Q_EMIT song_chosen();
    return song;
}

void Round::leave_song()
{
    // A second call is silent: when the queue runs out, the next-song command leaves the song and
    // the Stop that follows calls this again.
    if (!current_song_ || !song_in_round_)
        return;
    song_in_round_ = false;
    Q_EMIT song_left();
}

void Round::song_started()
{
    playing_ = true;
    paused_ = false;
    Q_EMIT song_started_playing();
}

void Round::fail_song()
{
    if (!current_song_ || !song_in_round_)
        return;
    const QString title = *current_song_;
    // The title was added when the song was chosen; it stays only for an earlier song of the
    // same title that was heard, which the history holds since that song was left.
    bool heard_before = false;
    for (const HistoryEntry& entry : std::as_const(history_))
        heard_before = heard_before || entry.title == title;
    if (!heard_before)
        titles_.remove(title);
    song_in_round_ = false;
    current_song_.reset();
    current_song_file_.clear();
    playing_ = false;
    paused_ = false;
    revealed_ = false;
    Q_EMIT song_failed();
}

void Round::set_paused(bool paused)
{
    paused_ = paused;
    if (paused)
        Q_EMIT this->paused();
    else
        Q_EMIT resumed();
}

void Round::end_play_time()
{
    playing_ = false;
    Q_EMIT play_time_ended();
}

void Round::enter_history()
{
    if (!current_song_ || !song_in_round_)
        return;
    for (const HistoryEntry& entry : std::as_const(history_))
        if (entry.title == *current_song_)
            return;
    const HistoryEntry entry { history_.size() + 1, *current_song_ };
    history_.prepend(entry);
    Q_EMIT history_entered(entry);
}

void Round::reveal()
{
    if (!current_song_ || !song_in_round_)
        return;
    revealed_ = true;
    enter_history();
    Q_EMIT song_revealed_on_screen();
}

void Round::remove_song(int row)
{
    if (!songs_ || row < 0 || static_cast<size_t>(row) >= songs_->size())
        return;
    songs_->erase(songs_->begin() + row);
    // The queue holds positions, not songs, so it must be adjusted to the shortened list before
    // anyone is told.
    follow_removal(queue_, row);
    Q_EMIT queue_changed();
}

void Round::remove_songs(std::vector<int> rows)
{
    if (!songs_)
        return;
    // From the bottom up, so each row still names its song when its turn comes.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool removed = false;
    for (const int row : rows) {
        if (row < 0 || static_cast<size_t>(row) >= songs_->size())
            continue;
        songs_->erase(songs_->begin() + row);
        follow_removal(queue_, row);
        removed = true;
    }
    if (removed)
        Q_EMIT queue_changed();
}

void Round::play_next_last()
{
    if (queue_.size() < 2)
        return;
    queue_.push_back(queue_.front());
    queue_.pop_front();
    Q_EMIT queue_changed();
}

void Round::stop()
{
    leave_song();
    playing_ = false;
    current_song_.reset();
    current_song_file_.clear();
    revealed_ = false;
    history_.clear();
    titles_.clear();
    queue_ = order_(static_cast<int>(song_total()));
    const bool stage_moved = stages_.current_index() != 0;
    stages_.restart();
    Q_EMIT round_ended(RoundEnd::Stopped);
    if (stage_moved)
        Q_EMIT game_mode_changed();
}

void Round::end(RoundEnd why)
{
    if (why == RoundEnd::GameDeleted || why == RoundEnd::Reset)
        game_.clear();
    Q_EMIT round_ended(why);
}

void Round::set_pattern(const Pattern& pattern)
{
    stages_.set_pattern(pattern);
    Q_EMIT game_mode_changed();
}

void Round::set_stages(const RoundStages& stages, bool keep_place)
{
    const int place = stages_.current_index();
    stages_ = stages;
    stages_.restart();
    if (keep_place)
        while (stages_.current_index() < place && stages_.advance()) { }
    Q_EMIT game_mode_changed();
}

bool Round::advance_stage()
{
    if (!stages_.advance())
        return false;
    Q_EMIT game_mode_changed();
    return true;
}

void Round::show_winner_check(long long card_number, const QStringList& titles)
{
    check_ = WinnerCheck { true, card_number, titles };
    Q_EMIT winner_check_changed();
}

void Round::clear_winner_check()
{
    check_.active = false;
    Q_EMIT winner_check_changed();
}

void Round::restore(const RestoredRound& round)
{
    game_ = round.game;
    songs_ = round.songs;
    queue_ = round.play_queue;
    history_ = round.played_history;
    titles_ = round.played_song_titles;
    stages_ = round.stages;
    current_song_ = round.current_song;
    current_song_file_ = round.current_song_file;
    song_in_round_ = current_song_.has_value();
    revealed_ = round.song_revealed;
    playing_ = round.is_playing;
    paused_ = round.is_paused;
    if (current_song_)
        draw_song_id();
    // Told as a game chosen: whoever follows the round reads it afresh.
    Q_EMIT game_selected();
}

void Round::hold()
{
    if (holds_++ == 0)
        Q_EMIT hold_began();
}

void Round::release()
{
    // A release without a hold is ignored; with two holds the first release only lowers the count
    // to 1.
    if (holds_ == 0 || --holds_ > 0)
        return;
    Q_EMIT released();
    // Each waiting step from the event loop, after the command that held the round has ended.
    std::vector<std::function<void()>> steps;
    // The swap empties the member first, so a step that finds the round held again can queue
    // itself anew.
    steps.swap(held_steps_);
    for (auto& step : steps)
        QMetaObject::invokeMethod(
            this, [this, step = std::move(step)]() mutable { when_free(std::move(step)); },
            Qt::QueuedConnection);
}

void Round::when_free(std::function<void()> step)
{
    if (held())
        held_steps_.push_back(std::move(step));
    else
        step();
}

} // namespace tunelot

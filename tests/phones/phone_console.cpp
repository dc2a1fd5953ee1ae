#include "tests/phones/phone_console.h"

#include "cards/card_numbers.h"
#include "cards/card_repeats.h"
#include "common/brand.h"
#include "verify/game_mode.h"
#include "verify/win_patterns.h"

#include <QDateTime>
#include <QDir>

namespace tunelot::phones {

PhoneConsole::PhoneConsole(const QString& data_folder, PhonesSetup setup)
    : data_folder_(data_folder)
    , pattern_(QString::fromLatin1(MODE_SINGLE))
    , store_(QDir(data_folder).filePath(QStringLiteral("tavix_active_cards.json")),
          QDir(data_folder).filePath(QString::fromLatin1(CARD_NUMBERS_FILE_NAME)), writer_,
          [this](const QString& game) -> std::optional<QStringList> {
              if (game != game_ || !games_.contains(game))
                  return std::nullopt;
              return games_.value(game);
          })
{
    QDir().mkpath(data_folder);
    std::vector<StoreDamage> untold;
    store_.finish_loading(untold, QDateTime::currentDateTime());
    setup.data_folder = data_folder;
    setup.writer = &writer_;
    setup.cards = &store_;
    controller_ = std::make_unique<PhonesController>(std::move(setup));
}

PhoneConsole::~PhoneConsole()
{
    // The controller holds a pointer to the writer and functions that use this object, so it goes
    // first; the wait then covers writes it asked for.
    controller_.reset();
    writer_.wait_written();
}

void PhoneConsole::add_game(const QString& name, int songs, const QStringList& extra)
{
    QStringList titles = extra;
    // The extras count towards the total: 40 songs with 2 extras adds "song 1" to "song 38".
    // Extras beyond the total are all kept.
    for (int i = 1; titles.size() < songs; ++i)
        titles.append(QStringLiteral("%1 song %2").arg(name).arg(i));
    games_.insert(name, titles);
}

void PhoneConsole::choose_game(const QString& name)
{
    game_ = name;
    played_.clear();
    controller_->game_changed(game_, pattern_, {});
}

void PhoneConsole::reveal(const QString& title)
{
    played_.insert(title);
    controller_->title_revealed(title);
}

void PhoneConsole::reveal_card(long long number)
{
    const CardRecord* card = store_.find_card(game_, number);
    if (!card)
        return;
    for (const QString& title : *card) {
        if (!played_.contains(title))
            reveal(title);
    }
}

void PhoneConsole::set_pattern(const QString& mode)
{
    pattern_ = mode;
    controller_->pattern_changed(mode);
}

void PhoneConsole::stop()
{
    played_.clear();
    controller_->round_stopped();
}

bool PhoneConsole::judge(long long number)
{
    const CardRecord* card = store_.find_card(game_, number);
    if (!card)
        return false;
    const bool win
        = card_wins(*card, played_, game_mode_from_text(pattern_).value_or(GameMode::Single));
    // The verification dialog's own messages.
    const QString text = win ? QStringLiteral("CARD #%1 IS A %2 WINNER!").arg(number).arg(pattern_)
                             : QStringLiteral("Card found, but does not match current pattern.");
    controller_->verdict(game_, number, win, text);
    return true;
}

void PhoneConsole::print_cards(int count)
{
    // As a print batch: numbered after every card issued, recorded, then kept on the disk.
    const auto titles = games_.constFind(game_);
    const std::optional<long long> first = store_.next_card_number(game_);
    if (titles == games_.constEnd() || titles->size() < CARD_CELLS || !first || count <= 0)
        return;
    FreshCardDraw draw(*titles);
    QStringList keys;
    for (long long n = *first; n < *first + count; ++n) {
        store_.record_card(draw, n, game_);
        keys.append(QString::number(n));
    }
    store_.keep(game_, keys, *first + count - 1, 0, {});
    store_.batch_issued(game_);
}

void PhoneConsole::master_reset()
{
    // As the console's reset: the games and the cards go, the phones' cards with them, then the
    // round ends with no game.
    games_.clear();
    store_.wipe();
    played_.clear();
    writer_.remove(store_.card_numbers_file());
    writer_.remove(store_.cards_file());
    controller_->master_reset();
    game_.clear();
    controller_->game_changed(QString(), pattern_, {});
}

} // namespace tunelot::phones

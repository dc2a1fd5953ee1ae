#include "tests/phones/phone_console.h"

#include "cards/card_batch.h"
#include "cards/card_store.h"
#include "common/brand.h"
#include "verify/game_mode.h"
#include "verify/win_patterns.h"

#include <QDir>
#include <QRandomGenerator>

namespace tunelot::phones {

PhoneConsole::PhoneConsole(const QString& data_folder, PhonesSetup setup)
    : data_folder_(data_folder)
    , cards_path_(QDir(data_folder).filePath(QStringLiteral("tavix_active_cards.json")))
    , numbering_(writer_, QDir(data_folder).filePath(QString::fromLatin1(CARD_NUMBERS_FILE_NAME)))
    , card_writes_(writer_, cards_path_,
          [this] {
              auto snapshot = std::make_shared<const CardDatabase>(cards_);
              return StoreWriter::Produce([snapshot](const PieceWriter& write) {
                  return write_cards_text(*snapshot, write);
              });
          })
    , pattern_(QString::fromLatin1(MODE_SINGLE))
{
    QDir().mkpath(data_folder);
    cards_ = load_cards_file(cards_path_);
    numbering_.set_loaded(
        load_card_numbers(QDir(data_folder).filePath(QString::fromLatin1(CARD_NUMBERS_FILE_NAME))));
    setup.data_folder = data_folder;
    setup.writer = &writer_;
    setup.issue_card
        = [this](const QString& game, CardStored stored) { return issue(game, std::move(stored)); };
    setup.find_card = [this](const QString& game, long long number) -> std::optional<QStringList> {
        const CardRecord* card = find_card(cards_, game, QString::number(number));
        return card ? std::optional<QStringList>(*card) : std::nullopt;
    };
    controller_ = std::make_unique<PhonesController>(std::move(setup));
}

PhoneConsole::~PhoneConsole()
{
    controller_.reset();
    writer_.wait_written();
}

void PhoneConsole::add_game(const QString& name, int songs, const QStringList& extra)
{
    QStringList titles = extra;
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
    const CardRecord* card = find_card(cards_, game_, QString::number(number));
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
    const CardRecord* card = find_card(cards_, game_, QString::number(number));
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

std::optional<IssuedTitles> PhoneConsole::issue(const QString& game, CardStored stored)
{
    const auto songs = games_.constFind(game);
    if (songs == games_.constEnd() || songs->size() < CARD_CELLS)
        return std::nullopt;
    const std::optional<long long> number = numbering_.next(cards_, game);
    if (!number)
        return std::nullopt;
    CardTitleDraw draw(static_cast<size_t>(songs->size()));
    CardRecord titles;
    for (size_t position : draw.next(*QRandomGenerator::global()))
        titles.append((*songs)[static_cast<qsizetype>(position)]);
    cards_[game].insert_or_assign(QString::number(*number), titles);
    // Told once both the mark and the cards file hold the card, as the console's store tells.
    auto left = std::make_shared<std::pair<int, QString>>(2, QString());
    const auto part = [left, stored](bool ok, const QString& reason) {
        if (!ok && left->second.isEmpty())
            left->second = reason.isEmpty() ? QStringLiteral("?") : reason;
        if (--left->first == 0 && stored)
            stored(left->second.isEmpty(), left->second);
    };
    numbering_.reserve(game, *number, 63, part);
    card_writes_.write(part);
    return IssuedTitles { *number, titles };
}

void PhoneConsole::print_cards(int count)
{
    for (int i = 0; i < count; ++i)
        issue(game_, {});
}

void PhoneConsole::master_reset()
{
    // As the console's reset: the games and the cards go, the phones' cards with them, then the
    // round ends with no game.
    games_.clear();
    cards_ = {};
    played_.clear();
    numbering_.wipe();
    writer_.remove(QDir(data_folder_).filePath(QString::fromLatin1(CARD_NUMBERS_FILE_NAME)));
    writer_.remove(cards_path_);
    controller_->master_reset();
    game_.clear();
    controller_->game_changed(QString(), pattern_, {});
}

} // namespace tunelot::phones

// The console's part for the phones' tests, browser tests and benchmark, without the rest of the
// application: the console's own card store in the real cards file (numbered, drawn and written
// as the console does), games of made-up titles, the round's reveals, pattern and Stop, and
// claims judged by the real win patterns with the verification dialog's own texts.
#pragma once

#include "cards/card_record.h"
#include "cards/card_store.h"
#include "common/store_writer.h"
#include "phones/ui/phones_controller.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace tunelot::phones {

class PhoneConsole
{
public:
    // data_folder: where the cards file and the phone cards file live. setup's card store,
    // writer and data folder are filled in here; its address, ports and limits are kept.
    PhoneConsole(const QString& data_folder, PhonesSetup setup = {});
    ~PhoneConsole();

    PhonesController& phones() { return *controller_; }
    const CardDatabase& cards() const { return store_.cards(); }
    QString cards_path() const { return store_.cards_file(); }
    StoreWriter& writer() { return writer_; }

    // A game of `songs` titles "{prefix} 1" …; extra titles may be given to stand among them.
    void add_game(const QString& name, int songs, const QStringList& extra = {});
    void choose_game(const QString& name);
    void reveal(const QString& title);
    // Reveals every title of card `number` of the current game.
    void reveal_card(long long number);
    void set_pattern(const QString& mode);
    void stop();
    // The verification dialog's check of `number` in the current game, its verdict sent to the
    // phone. False when no such card.
    bool judge(long long number);
    // Prints `count` cards of the current game as a print batch does (numbers and records).
    void print_cards(int count);
    void master_reset();

    QString game() const { return game_; }
    QString pattern() const { return pattern_; }

private:
    QString data_folder_;
    StoreWriter writer_;
    QMap<QString, QStringList> games_;
    QString game_;
    QString pattern_;
    QSet<QString> played_;
    // The cards of the game chosen are drawn from its titles, as the console's from its round.
    CardStore store_;
    std::unique_ptr<PhonesController> controller_;
};

} // namespace tunelot::phones

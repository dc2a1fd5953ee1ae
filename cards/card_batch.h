// A print batch split in two: the cards' titles drawn and recorded first, on the UI thread,
// then the sheets drawn and the PDF written on a thread of its own, which reports how far it
// has come and can be told to stop.
#pragma once

#include "cards/card_layout.h"
#include "cards/card_pdf.h"
#include "cards/card_record.h"
#include "cards/cards_file.h"

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QRandomGenerator;

namespace tunelot {

// The most sheets (or cards, one to a sheet) a batch may hold: a few hundred guests need a few
// hundred; more is a mistyped number, which would only exhaust the memory.
inline constexpr long long MAX_PRINT_COUNT = 5000;

// Draws the titles of one card after another for a game of `songs` songs: 25 distinct
// positions per card, in the order chosen, every ordered choice equally likely. The positions
// are shuffled in place card after card (the first steps of a Fisher–Yates shuffle each time),
// so a card costs 25 draws however large the game.
class CardTitleDraw
{
public:
    explicit CardTitleDraw(size_t songs);
    // Needs at least 25 songs.
    std::array<size_t, CARD_CELLS> next(QRandomGenerator& random);

private:
    std::vector<size_t> positions_;
};

// One card to draw: its number and its recorded titles.
struct BatchCard
{
    long long number = 0;
    CardRecord titles;
};

// Everything the drawing needs; its cards are recorded in the store before it starts.
struct PrintJob
{
    QString path; // the PDF file
    QString game;
    double font_size = 11; // the "Font Size:" setting
    // The paper and layout the sheets are drawn for: pages, card boxes, cut lines and title
    // sizes all follow from it.
    std::optional<SheetFormat> format;
    // Without a format: one US Letter sheet's boxes, top card first, the titles at font_size.
    std::vector<CardBox> sheet_boxes;
    std::vector<BatchCard> cards; // in the order they are drawn, sheet after sheet
    std::optional<SheetPicture> logo, qr;
    // Picture files read by the drawing itself, where logo or qr is not given: a venue's photo
    // may take a good part of a second to decode.
    QString logo_file, qr_file;
    // The header's caption: the venue's name; empty for BRAND_CAPTION.
    QString caption;
    // Why the PDF file could not be written, in the system's words (the drawing thread sets it).
    std::shared_ptr<QString> save_error = std::make_shared<QString>();
};

// Told on the drawing thread each time a whole sheet is drawn: the sheets done so far.
using SheetsDone = std::function<void(long long sheets)>;

enum class PrintOutcome
{
    Written, // the whole PDF is in place
    NotWritten, // the PDF writer or the file failed (the file is then untouched)
    Stopped, // ended early on request; nothing written
    OutOfMemory, // the batch did not fit in memory; nothing written
};

// Draws every sheet of job and writes the PDF atomically. Setting `stop` ends the drawing early,
// and nothing is written then.
PrintOutcome draw_print_job(
    const PrintJob& job, const std::atomic<bool>& stop, const SheetsDone& sheets_done = {});

} // namespace tunelot

// Card store commands and the PDF card sheets: the command reads the host's settings, asks for
// the count, and draws the batch through the pure card modules.
#include "app/host_dialogs.h"
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"
#include "cards/card_store.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUrl>
#include <numeric>

using namespace tunelot;

namespace {

// The progress dialog appears only after this long; before it the command runs without
// letting events through, so nothing (a second print, a reset, another game) can cut in.
constexpr qint64 PROGRESS_AFTER_MS = 500;
constexpr qint64 PROGRESS_EVERY_MS = 40;

// Desktop/TAVIX_Bingo_Cards under the home folder, made with its parents; the data folder when
// it cannot be made.
QString card_output_folder()
{
    const QString folder = QDir(USER_HOME).filePath(QStringLiteral("Desktop/TAVIX_Bingo_Cards"));
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    return DATA_FOLDER;
}

} // namespace

void TavixBingoApp::load_cards_memory()
{
    if (!QFileInfo::exists(CARDS_FILE))
        return;
    card_database = load_cards_file(CARDS_FILE);
}

bool TavixBingoApp::save_cards_memory()
{
    return save_cards_file(CARDS_FILE, card_database);
}

void TavixBingoApp::generate_cards()
{
    if (printing_cards_)
        return;
    if (!current_playlist || current_playlist->size() < static_cast<size_t>(CARD_CELLS))
        return;
    const QString game = game_selector ? game_selector->currentText() : QString();
    if (game.isEmpty()) {
        dialogs().warning(root, QStringLiteral("Warning"), QStringLiteral("Select a game first."));
        return;
    }
    const QString layout = print_layout;
    const std::optional<long long> count
        = dialogs().ask_integer(root, QStringLiteral("Print"), card_count_prompt(layout), 0);
    if (!count || *count <= 0)
        return;
    const std::optional<long long> first = first_card_number(card_database, game);
    if (!first)
        return;
    const std::optional<CardBatch> batch = plan_card_batch(layout, *count, *first);
    if (!batch)
        return;

    const QString file_name = card_file_name(game, batch->first, batch->last);
    const QString path = QDir(card_output_folder()).filePath(file_name);

    printing_cards_ = true;
    const auto done = qScopeGuard([this] { printing_cards_ = false; });
    std::unique_ptr<CardPdf> pdf = CardPdf::create();
    if (!pdf)
        return;
    // Each picture is read once for the whole batch and embedded once in the document.
    const std::optional<SheetPicture> logo
        = has_logo ? load_sheet_picture(logo_path) : std::optional<SheetPicture> {};
    const std::optional<SheetPicture> qr
        = has_qr ? load_sheet_picture(qr_path) : std::optional<SheetPicture> {};
    pdf->set_logo(logo ? &*logo : nullptr);
    pdf->set_qr(qr ? &*qr : nullptr);

    const std::vector<CardBox> boxes = sheet_boxes(layout);
    // Gone before any message box: a progress dialog left alive would pop up in its loop.
    std::unique_ptr<HostProgress> progress
        = dialogs().begin_progress(root, QStringLiteral("Print"));
    QElapsedTimer clock;
    clock.start();
    qint64 next_update_ms = PROGRESS_AFTER_MS;
    long long number = batch->first;
    for (long long sheet = 1; sheet <= batch->sheets; ++sheet) {
        pdf->begin_page();
        for (const CardBox& box : boxes)
            draw_card(*pdf, box.x, box.y, box.w, box.h, number++, game);
        if (clock.elapsed() >= next_update_ms) {
            // Cancelled: the cards drawn so far stay recorded, as after a failed write.
            if (!progress->update(sheet, batch->sheets,
                    QStringLiteral("Sheet %1 of %2").arg(sheet).arg(batch->sheets)))
                return;
            next_update_ms = clock.elapsed() + PROGRESS_EVERY_MS;
        }
    }
    if (clock.elapsed() >= PROGRESS_AFTER_MS)
        progress->update(batch->sheets, batch->sheets, QStringLiteral("Writing the PDF file…"));

    const bool written = pdf->save(path);
    pdf.reset();
    progress.reset();
    if (!written)
        return;
    if (!save_cards_memory())
        return;
    const bool opened = open_document_ ? open_document_(path)
                                       : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        return;
    dialogs().info(root, QStringLiteral("Success"),
        QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\n") + file_name);
}

void TavixBingoApp::draw_card(
    CardPdf& pdf, double x, double y, double w, double h, long long n, const QString& g)
{
    const SongList& songs = *current_playlist;
    if (songs.size() < static_cast<size_t>(CARD_CELLS))
        return;
    // 25 distinct positions, each equally likely: the first steps of a Fisher–Yates shuffle.
    std::vector<size_t> positions(songs.size());
    std::iota(positions.begin(), positions.end(), size_t { 0 });
    QRandomGenerator* random = QRandomGenerator::global();
    CardRecord titles;
    titles.reserve(CARD_CELLS);
    for (size_t i = 0; i < static_cast<size_t>(CARD_CELLS); ++i) {
        const size_t j
            = i + static_cast<size_t>(random->bounded(static_cast<quint64>(songs.size() - i)));
        std::swap(positions[i], positions[j]);
        titles.append(songs[positions[i]].title);
    }
    // Recorded before anything is drawn: the number counts as issued from here on.
    card_database[g].insert_or_assign(QString::number(n), titles);
    pdf.draw_card({ x, y, w, h }, n, g, titles, card_font_size);
}

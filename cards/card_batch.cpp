/*
 * Picks the song positions for bingo cards and turns a job of already recorded cards into a PDF.
 * CardTitleDraw carries its permutation from one card to the next, while draw_print_job draws
 * nothing at random and takes the titles as the job holds them. Pages are built up in the CardPdf,
 * and the file is written by one save at the end.
 */
#include "cards/card_batch.h"

#include <QRandomGenerator>
#include <new>
#include <numeric>

namespace tunelot {

CardTitleDraw::CardTitleDraw(size_t songs)
    : positions_(songs)
{
    std::iota(positions_.begin(), positions_.end(), size_t { 0 });
}

std::array<size_t, CARD_CELLS> CardTitleDraw::next(QRandomGenerator& random)
{
    // Any order of the positions is a fair start for the shuffle's first steps, so the order
    // the last card left behind serves the next one.
    std::array<size_t, CARD_CELLS> chosen {};
    const size_t n = positions_.size();
    for (size_t i = 0; i < chosen.size(); ++i) {
        // j runs from i to n - 1, so a position already chosen cannot come up again. With fewer
        // than 25 songs, n - i would reach zero.
        const size_t j = i + static_cast<size_t>(random.bounded(static_cast<quint64>(n - i)));
        std::swap(positions_[i], positions_[j]);
        chosen[i] = positions_[i];
    }
    return chosen;
}

PrintOutcome draw_print_job(
    const PrintJob& job, const std::atomic<bool>& stop, const SheetsDone& sheets_done)
{
    try {
        std::unique_ptr<CardPdf> pdf = CardPdf::create();
        if (!pdf)
            return PrintOutcome::NotWritten;
        std::optional<SheetPicture> logo = job.logo, qr = job.qr;
        if (!logo && !job.logo_file.isEmpty())
            logo = load_sheet_picture(job.logo_file);
        if (!qr && !job.qr_file.isEmpty())
            qr = load_sheet_picture(job.qr_file);
        pdf->set_logo(logo ? &*logo : nullptr);
        pdf->set_qr(qr ? &*qr : nullptr);
        pdf->set_caption(job.caption);
        const SheetPlan plan
            = job.format ? sheet_plan(*job.format) : SheetPlan { PageSize {}, job.sheet_boxes, {} };
        const TitleFit fit = job.format
            ? title_fit(*job.format, job.font_size)
            : TitleFit { job.font_size, std::min(MIN_TITLE_SIZE, job.font_size), false };
        const size_t per_sheet = plan.boxes.size();
        // The slot arithmetic below divides by this count.
        if (per_sheet == 0)
            return PrintOutcome::NotWritten;
        for (size_t i = 0; i < job.cards.size(); ++i) {
            // With 4 boxes to a sheet, card index 5 goes to slot 1 of the second page.
            const size_t slot = i % per_sheet;
            if (slot == 0) {
                if (stop)
                    return PrintOutcome::Stopped;
                pdf->begin_page(plan.page);
                pdf->draw_cut_lines(plan.cuts);
            }
            const BatchCard& card = job.cards[i];
            pdf->draw_card(plan.boxes[slot], card.number, job.game, card.titles, fit);
            // A partly filled last sheet is not reported: 10 cards at 4 a sheet report 1 and 2
            // only.
            if (slot + 1 == per_sheet && sheets_done)
                sheets_done(static_cast<long long>((i + 1) / per_sheet));
        }
        // Catches a stop that came after the last sheet was begun.
        if (stop)
            return PrintOutcome::Stopped;
        return pdf->save(job.path, job.save_error.get()) ? PrintOutcome::Written
                                                         : PrintOutcome::NotWritten;
    } catch (const std::bad_alloc&) {
        return PrintOutcome::OutOfMemory;
    }
}

} // namespace tunelot

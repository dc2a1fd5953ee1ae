// The print jobs whose US Letter sheets were written before A4 and four cards a sheet existed:
// tools/make_card_goldens.cpp wrote them then (tests/fixtures/cards/golden_letter_*.pdf), and the
// tests write them again now and compare the bytes. Fixed titles, numbers and pictures, so that
// nothing in the file depends on chance or the clock.
#pragma once

#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"

#include <QString>
#include <QStringList>

namespace tunelot::testing {

struct GoldenSheet
{
    const char* file; // in tests/fixtures/cards
    const char* layout;
    double font_size;
    long long sheets;
};

inline constexpr GoldenSheet GOLDEN_SHEETS[] = {
    { "golden_letter_1.pdf", "1", 14, 2 },
    { "golden_letter_2.pdf", "2", 11, 2 },
};

// Titles of one to three lines in Windows-1252, as a game's songs are.
inline QStringList golden_titles()
{
    return { QString::fromUtf8("Don't Stop Me Now"), QString::fromUtf8("Café del Mar"),
        QString::fromUtf8("Ça plane pour moi"), QStringLiteral("99 Luftballons"),
        QString::fromUtf8("Straße der Sehnsucht (Live)"), QString::fromUtf8("Señorita"),
        QString::fromUtf8("Björk – Army of Me"), QStringLiteral("Hey Ya!"),
        QString::fromUtf8("“Quoted” €5"), QStringLiteral("Alpha Bravo Charlie Delta"),
        QStringLiteral("Mr. Brightside"), QStringLiteral("Take On Me"),
        QStringLiteral("FREE SPACE"), QStringLiteral("Jolene"), QStringLiteral("Toxic"),
        QStringLiteral("Valerie"), QStringLiteral("Wonderwall"), QStringLiteral("Africa"),
        QStringLiteral("September"), QStringLiteral("Happy"), QStringLiteral("Superstition"),
        QStringLiteral("Bohemian Rhapsody"), QString::fromUtf8("Zoë's Song"),
        QStringLiteral("Dancing Queen"), QStringLiteral("Livin' on a Prayer") };
}

// The job of a golden sheet, numbered from 7, card k's titles the list turned k places; the
// logo and the QR picture from the test fixtures (a picture with transparency, and a wide one).
inline PrintJob golden_job(const GoldenSheet& sheet, const QString& fixtures, const QString& path)
{
    PrintJob job;
    job.path = path;
    job.game = QString::fromUtf8("Rock & Roll – Café Hits");
    job.font_size = sheet.font_size;
    job.sheet_boxes = sheet_boxes(QLatin1String(sheet.layout));
    const QStringList titles = golden_titles();
    const auto cards = static_cast<long long>(job.sheet_boxes.size()) * sheet.sheets;
    for (long long k = 0; k < cards; ++k) {
        CardRecord record;
        for (qsizetype i = 0; i < titles.size(); ++i)
            record.append(titles[(i + k) % titles.size()]);
        job.cards.push_back({ 7 + k, record });
    }
    job.logo = load_sheet_picture(fixtures + QStringLiteral("/alpha.png"));
    job.qr = load_sheet_picture(fixtures + QStringLiteral("/wide.png"));
    return job;
}

} // namespace tunelot::testing

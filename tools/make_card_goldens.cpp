// Writes the golden US Letter card sheets (tests/cards/golden_sheets.h) into a folder. Run once
// on the code whose output the tests keep: `make_card_goldens tests/fixtures/cards`.
#include "tests/cards/golden_sheets.h"

#include <QDir>
#include <QGuiApplication>
#include <atomic>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_card_goldens <fixture folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::atomic<bool> stop { false };
    for (const tunelot::testing::GoldenSheet& sheet : tunelot::testing::GOLDEN_SHEETS) {
        const tunelot::PrintJob job = tunelot::testing::golden_job(
            sheet, folder.absolutePath(), folder.filePath(QLatin1String(sheet.file)));
        if (tunelot::draw_print_job(job, stop) != tunelot::PrintOutcome::Written) {
            std::fprintf(stderr, "%s not written\n", sheet.file);
            return 1;
        }
    }
    return 0;
}

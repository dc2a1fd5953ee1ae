// The venue on the printed cards, through the print command of the window: its name is every
// card's caption and its logo every card's logo; with no venue chosen (never, or no longer) the
// command writes exactly the PDF the described drawing of the same cards gives, byte for byte.
#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "common/brand.h"
#include "tests/cards/pdf_probe.h"
#include "tests/support/app_fixture.h"
#include "venue/ui/venue_controller.h"

#include <QTemporaryDir>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME = QStringLiteral("Quiz Night");

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class VenueCardsTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        make_app();
        SongList songs;
        for (int i = 1; i <= 25; ++i)
            songs.push_back(
                { QStringLiteral("/music/%1.mp3").arg(i), QStringLiteral("Question %1").arg(i) });
        add_and_select_game(GAME, songs);
        cards().set_document_opener([](const QString&) { return true; });
    }
    // One sheet of two cards printed as the host prints it; the PDF's path.
    QString print_sheet()
    {
        const std::optional<long long> first = card_store().next_card_number(GAME);
        EXPECT_TRUE(first);
        dialogs.integers.push_back(1);
        cards().generate_cards();
        EXPECT_TRUE(wait_until([&] { return !cards().printing(); }, 30000));
        EXPECT_TRUE(settle());
        last_first_ = *first;
        return QDir(home()).filePath(QStringLiteral("Desktop/TAVIX_Bingo_Cards/")
            + card_file_name(GAME, *first, *first + 1));
    }
    // The same two cards drawn as they always were: the program's own pictures and caption.
    QByteArray described_drawing(const QString& path)
    {
        PrintJob job;
        job.path = path;
        job.game = GAME;
        job.font_size = app->settings().get().card_font_size;
        job.format = SheetFormat { Paper::letter, CardsPerSheet::two };
        for (long long n = last_first_; n <= last_first_ + 1; ++n)
            job.cards.push_back({ n, *card_store().find_card(GAME, n) });
        if (app->resources().has_logo)
            job.logo = load_sheet_picture(app->resources().logo_path);
        if (app->resources().has_qr)
            job.qr = load_sheet_picture(app->resources().qr_path);
        EXPECT_EQ(draw_print_job(job, std::atomic<bool> { false }), PrintOutcome::Written);
        return bytes_of(path);
    }

    long long last_first_ = 0;
    QTemporaryDir scratch_;
};

} // namespace

TEST_F(VenueCardsTest, TheVenueIsOnEveryCardAndWithoutOneTheSheetsAreAsDescribed)
{
    ASSERT_TRUE(app->resources().has_logo) << "the program's own logo is on the cards";
    // No venue: the described sheet, byte for byte.
    const QString plain = print_sheet();
    ASSERT_FALSE(bytes_of(plain).isEmpty());
    EXPECT_EQ(bytes_of(plain), described_drawing(scratch_.filePath(QStringLiteral("a.pdf"))));

    // The venue's name and logo.
    QImage logo(400, 200, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    const QString logo_file = home() + QStringLiteral("/crown.png");
    ASSERT_TRUE(logo.save(logo_file));
    app->venue().set_name(QStringLiteral("The Crown"));
    app->venue().take_picture_file(VenuePicture::logo, logo_file);
    ASSERT_TRUE(settle());
    const QString venue_sheet = print_sheet();
    const std::vector<PdfWord> words = pdf_words(venue_sheet);
    const auto count = [&](const char* text) {
        return std::count_if(words.begin(), words.end(),
            [&](const PdfWord& w) { return w.text == QLatin1String(text); });
    };
    EXPECT_EQ(count("Crown"), 2); // on both cards, as typed
    EXPECT_EQ(count("TUNELOT"), 0);
    const ToolRun images = run_tool(QStringLiteral("pdfimages"), { "-list", venue_sheet });
    EXPECT_TRUE(images.out.contains(QRegularExpression(QStringLiteral(R"(\s400\s+200\s+rgb)"))))
        << images.out.toStdString();
    EXPECT_NE(bytes_of(venue_sheet), described_drawing(scratch_.filePath(QStringLiteral("b.pdf"))));

    // No longer chosen: the described sheet again, byte for byte.
    app->venue().set_name(QString());
    app->venue().clear_picture(VenuePicture::logo);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(app->venue().venue().empty());
    const QString again = print_sheet();
    EXPECT_EQ(bytes_of(again), described_drawing(scratch_.filePath(QStringLiteral("c.pdf"))));
}

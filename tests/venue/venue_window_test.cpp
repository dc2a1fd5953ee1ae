// The VENUE dialog on the whole console: a venue set through the dialog's own controls shows on
// the window's header, the TV and the cards, is kept across a restart, and goes with the master
// reset; a picture that is not whole is refused and changes nothing; a damaged venue file is
// told with the other stored files; "SAVE AS VENUE DEFAULTS" is the next start's settings.
#include "common/brand.h"
#include "common/program_paths.h"
#include "tests/support/app_fixture.h"
#include "venue/ui/venue_controller.h"
#include "venue/ui/venue_dialog.h"
#include "venue/venue_file.h"
#include "venue/venue_picture.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// TUNELOT_FIXTURES is joined to "/cards/" by the preprocessor, so the build has to define it as a
// quoted string literal, not as a bare path.
QString fixture(const char* name)
{
    return QStringLiteral(TUNELOT_FIXTURES "/cards/") + QLatin1String(name);
}

// A file that cannot be opened gives an empty array, just as an empty file does, so a comparison
// of two results means something only when one side is known to have content.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starting the console is left to each test rather than done in the set-up, so that a test can
// first put its own files into the data folder, as the one with the damaged venue file does.
class VenueWindowTest : public AppTest
{
protected:
    // An ASSERT that fails in here leaves only this helper; the test that called it goes on with
    // its next line.
    void start()
    {
        make_app();
        window->show();
        ASSERT_TRUE(settle());
    }
    // The data folder is left as it is between the two runs, so the tests can take what the second
    // console shows as read from the disk. Widget pointers from before the call belong to the old
    // window and have to be looked up again.
    void restart()
    {
        close_app();
        start();
    }
    VenueController& venue() const { return app->venue(); }
    QString venue_file() const
    {
        return QDir(paths().data_folder).filePath(QString::fromLatin1(VENUE_FILE_NAME));
    }
    QStringList venue_copies() const
    {
        // The underscore after "venue" is what limits this to the pictures: tavix_venue_logo_1.png
        // matches, while tavix_venue.json and tavix_venue.damaged-… do not. QDir sorts by name
        // unless told otherwise, so two of these lists can be compared directly.
        return QDir(paths().data_folder).entryList({ QStringLiteral("tavix_venue_*") });
    }
    // The dialog as the host opens it: "VENUE" in "4. TOOLS".
    VenueDialog* open_dialog()
    {
        button("btn_venue")->click();
        VenueDialog* dialog = venue().dialog();
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }
    template <class W> W* in_dialog(const char* name) const
    {
        auto* found = venue().dialog()->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Types into an entry of the dialog and leaves it with Return, as the host does.
    void type_into(const char* name, const QString& text)
    {
        auto* entry = in_dialog<QLineEdit>(name);
        entry->setFocus();
        // Select all and Backspace empty the entry first; otherwise the keys would be added to the
        // text already there. With an empty `text` nothing more is typed, and Return then hands
        // over an empty entry, which is how a test removes the name.
        QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
        QTest::keyClick(entry, Qt::Key_Return);
        ASSERT_TRUE(settle());
    }
    void choose_picture(const char* button_name, const QString& file)
    {
        // The scripted answer has to be queued before the click, since it is the click that asks
        // for a file.
        dialogs.pictures.push_back(file);
        in_dialog<QPushButton>(button_name)->click();
        ASSERT_TRUE(settle());
    }
    QString logo_png() const
    {
        const QString path = home() + QStringLiteral("/crown.png");
        // Drawn at the first call and reused afterwards, so a test can call this again to compare
        // a stored copy with the very file that was chosen.
        if (!QFileInfo::exists(path)) {
            QImage logo(400, 200, QImage::Format_ARGB32);
            logo.fill(QColor(0x22, 0xc5, 0x5e));
            EXPECT_TRUE(logo.save(path));
        }
        return path;
    }
};

} // namespace

TEST_F(VenueWindowTest, AVenueSetInTheDialogShowsEverywhereAndIsKeptAcrossARestart)
{
    start();
    EXPECT_EQ(text_of("lbl_title"), QLatin1String(DESCRIBED_WINDOW_HEADER));
    open_dialog();
    type_into("venue_name", QStringLiteral("The Crown & Anchor"));
    type_into("venue_accent", QStringLiteral("#22c55e"));
    in_dialog<QRadioButton>("venue_layout_columns")->click();
    ASSERT_TRUE(settle());
    // Two pictures chosen one after the other, the first still being checked: both are taken.
    dialogs.pictures = { logo_png(), fixture("wide.png") };
    // The answers are used in the order they were queued: the logo gets crown.png and the QR
    // picture wide.png. The byte comparisons further down would show the two swapped.
    in_dialog<QPushButton>("btn_venue_logo")->click();
    in_dialog<QPushButton>("btn_venue_qr")->click();
    ASSERT_TRUE(settle());

    // On the disk, the pictures as copies of their own bytes in the data folder.
    const Venue kept = load_venue_file(venue_file());
    EXPECT_EQ(kept.name, QStringLiteral("The Crown & Anchor"));
    EXPECT_EQ(kept.accent, QColor(0x22, 0xc5, 0x5e));
    EXPECT_EQ(kept.tv_layout, TvLayout::columns);
    // Fatal, because the name is used next as a path inside the data folder; an empty one would
    // lead to the folder itself.
    ASSERT_TRUE(is_venue_picture_name(kept.logo, VenuePicture::logo));
    EXPECT_EQ(bytes_of(QDir(paths().data_folder).filePath(kept.logo)), bytes_of(logo_png()));
    EXPECT_EQ(bytes_of(QDir(paths().data_folder).filePath(kept.qr)), bytes_of(fixture("wide.png")));

    // At once, on the window's header (the logo 100 px wide by the header's rule, the QR
    // picture in the check-in block) and on the TV.
    EXPECT_EQ(text_of("lbl_title"), QStringLiteral("The Crown & Anchor"));
    // The label is looked up anew at each try, as it may not exist yet or may still be without its
    // scaled picture. The source is 400 px wide, so a width of 100 also shows that it was scaled.
    ASSERT_TRUE(wait_until([&] {
        auto* logo = window->findChild<QLabel*>(QStringLiteral("lbl_logo"));
        return logo && logo->pixmap().width() == 100;
    }));
    ASSERT_TRUE(window->findChild<QLabel*>(QStringLiteral("lbl_host_qr")));
    // One snapshot serves all three checks, so caption, accent and layout are those of the same
    // moment.
    const GuestState shown = guest().snapshot();
    EXPECT_EQ(shown.caption, QStringLiteral("The Crown & Anchor"));
    EXPECT_EQ(shown.accent, QColor(0x22, 0xc5, 0x5e));
    EXPECT_EQ(shown.layout, TvLayout::columns);

    // The next start: the same venue, the dialog showing it.
    restart();
    // `kept` was read from the file before the restart, so the whole venue is compared here,
    // picture names included.
    EXPECT_EQ(venue().venue(), kept);
    EXPECT_EQ(text_of("lbl_title"), QStringLiteral("The Crown & Anchor"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lbl_logo"))->pixmap().width(), 100);
    EXPECT_EQ(guest().snapshot().caption, QStringLiteral("The Crown & Anchor"));
    open_dialog();
    EXPECT_EQ(in_dialog<QLineEdit>("venue_name")->text(), QStringLiteral("The Crown & Anchor"));
    EXPECT_EQ(in_dialog<QLineEdit>("venue_accent")->text(), QStringLiteral("#22c55e"));
    EXPECT_TRUE(in_dialog<QRadioButton>("venue_layout_columns")->isChecked());
    // The previews are finished some time after the dialog opens; reading their pixmaps before
    // that could find them null.
    ASSERT_TRUE(wait_until([&] { return !venue().dialog()->previews_pending(); }));
    EXPECT_FALSE(in_dialog<QLabel>("venue_card_preview")->pixmap().isNull());
    EXPECT_FALSE(in_dialog<QLabel>("venue_tv_preview")->pixmap().isNull());

    // Emptied again: the described look, and no venue file.
    type_into("venue_name", QString());
    in_dialog<QPushButton>("btn_venue_logo_clear")->click();
    in_dialog<QPushButton>("btn_venue_qr_clear")->click();
    // Typing the standard accent back counts as having chosen none. Every value has to be back at
    // its default here, since a single one left over would keep the venue file in being.
    type_into("venue_accent", QString::fromLatin1(TAVIX_PINK));
    in_dialog<QRadioButton>("venue_layout_described")->click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFileInfo::exists(venue_file()));
    EXPECT_TRUE(venue_copies().isEmpty()) << venue_copies().join(u' ').toStdString();
    EXPECT_EQ(text_of("lbl_title"), QLatin1String(DESCRIBED_WINDOW_HEADER));
    EXPECT_EQ(guest().snapshot().caption, QLatin1String(BRAND_CAPTION));
}

TEST_F(VenueWindowTest, APictureThatIsNotWholeIsRefusedWithTheReasonAndChangesNothing)
{
    start();
    open_dialog();
    // A good logo is set first, so that a refused picture has something it could wrongly replace
    // or delete.
    choose_picture("btn_venue_logo", logo_png());
    const Venue before = venue().venue();
    const QStringList copies = venue_copies();
    const QString text_file = home() + QStringLiteral("/notes.jpg");
    {
        // The inner block closes the file, which puts its text on the disk before the console
        // reads it. The name ends in .jpg although the content is text, so the refusal has to come
        // from the content.
        QFile notes(text_file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("the venue's notes, not a picture");
    }
    struct Case
    {
        QString file;
        // Only the beginning of the message is compared. For the file that does not exist it stops
        // at the colon, leaving the rest of the wording open.
        const char* reason;
    };
    const Case cases[] = {
        { fixture("truncated.png"), "The picture could not be used: it is cut short or damaged." },
        { text_file, "The picture could not be used: it is not a PNG or JPEG picture." },
        { home() + QStringLiteral("/gone.png"), "The picture could not be used:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Messages pile up over the cases, so the list is emptied for the count of exactly one
        // warning to be about this file alone.
        dialogs.shown.clear();
        choose_picture("btn_venue_logo", c.file);
        const std::vector<ShownMessage> warnings = dialogs.of_kind(QStringLiteral("warning"));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].title, QStringLiteral("VENUE"));
        EXPECT_TRUE(warnings[0].text.startsWith(QLatin1String(c.reason)))
            << warnings[0].text.toStdString();
        EXPECT_EQ(venue().venue(), before);
        // The list of copies is compared as well as the venue, because a stray copy in the folder
        // would not show in the venue's values.
        EXPECT_EQ(venue_copies(), copies);
    }
}

TEST_F(VenueWindowTest, TheMasterResetDeletesTheVenueAndItsPictures)
{
    start();
    open_dialog();
    type_into("venue_name", QStringLiteral("The Crown"));
    choose_picture("btn_venue_logo", logo_png());
    choose_picture("btn_venue_tv_background", fixture("wide.png"));
    ASSERT_TRUE(QFileInfo::exists(venue_file()));
    ASSERT_EQ(venue_copies().size(), 2);

    // The "yes" to the reset's question, queued before the click that brings the question up.
    dialogs.yes_no.push_back(true);
    button("btn_master_reset")->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info")).back().text, "System wiped clean.");
    EXPECT_FALSE(QFileInfo::exists(venue_file()));
    EXPECT_TRUE(venue_copies().isEmpty()) << venue_copies().join(u' ').toStdString();
    EXPECT_TRUE(venue().venue().empty());
    EXPECT_EQ(text_of("lbl_title"), QLatin1String(DESCRIBED_WINDOW_HEADER));
    EXPECT_EQ(guest().snapshot().caption, QLatin1String(BRAND_CAPTION));
    // The dialog has stayed open through the reset and is not opened again here, so its entry must
    // have been emptied in place.
    EXPECT_EQ(in_dialog<QLineEdit>("venue_name")->text(), QString());

    restart();
    EXPECT_TRUE(venue().venue().empty());
    EXPECT_EQ(text_of("lbl_title"), QLatin1String(DESCRIBED_WINDOW_HEADER));
}

TEST_F(VenueWindowTest, ADamagedVenueFileIsToldWithTheOtherStoresAndWhatStandsIsKept)
{
    // Cut short in the middle of its defaults, a value against its rules before that.
    {
        // Written before the console starts, and closed by the end of the block, so that the start
        // finds the damaged file complete on the disk.
        QFile file(venue_file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"name": "The Crown", "accent": "#22c55e", "tv_layout": "stripes", )"
                   R"("defaults": {"play": "30", "sta)");
    }
    start();
    const std::vector<ShownMessage> warnings = dialogs.of_kind(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, QLatin1String(DAMAGE_REPORT_TITLE));
    EXPECT_TRUE(
        warnings[0].text.contains(QStringLiteral("The venue's settings (tavix_venue.json)")))
        << warnings[0].text.toStdString();
    // The damaged original is kept under a name of its own; that name is found by pattern and then
    // looked for in the warning, which has to tell the host where the file went.
    const QStringList aside
        = QDir(paths().data_folder).entryList({ QStringLiteral("tavix_venue.damaged-*") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(warnings[0].text.contains(aside[0]));

    // What stood whole is the venue tonight, and the venue file of the next start.
    EXPECT_EQ(venue().venue().name, QStringLiteral("The Crown"));
    EXPECT_EQ(venue().venue().accent, QColor(0x22, 0xc5, 0x5e));
    // "stripes" is no known layout, so this value alone falls back to the described one, while the
    // name and accent before it survive.
    EXPECT_EQ(venue().venue().tv_layout, TvLayout::described);
    EXPECT_EQ(text_of("lbl_title"), QStringLiteral("The Crown"));
    VenueDamage damage;
    // Reading the file again without damage shows that the start wrote a whole one in place of the
    // cut one; that is why the restart below has nothing to warn of.
    EXPECT_EQ(load_venue_file(venue_file(), &damage), venue().venue());
    EXPECT_FALSE(damage.any());
    dialogs.shown.clear();
    restart();
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("warning")).empty());
    EXPECT_EQ(venue().venue().name, QStringLiteral("The Crown"));
}

TEST_F(VenueWindowTest, SaveAsVenueDefaultsIsWhatTheNextStartBeginsFrom)
{
    start();
    EXPECT_EQ(app->settings().get(), Settings {}) << "no venue: the described defaults";
    set(&Settings::start_offset, QStringLiteral("45"));
    set(&Settings::play_duration, QStringLiteral("30"));
    set(&Settings::reveal_time, QStringLiteral("8"));
    set(&Settings::fade_in_time, QStringLiteral("0.5"));
    set(&Settings::fade_out_time, QStringLiteral("2.5"));
    set(&Settings::tv_font_size, 80);
    set(&Settings::card_font_size, 13);
    set(&Settings::auto_play_active, false);
    set(&Settings::level_active, false);
    set(&Settings::print_layout, CardsPerSheet::four);
    set(&Settings::paper, Paper::a4);
    // Taken as a whole after the changes, so the comparison after the restart covers every field
    // that Settings compares, not just those set above.
    const Settings chosen = app->settings().get();
    open_dialog();
    in_dialog<QPushButton>("btn_venue_save_defaults")->click();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(
        in_dialog<QLabel>("venue_defaults_text")->text().contains(QStringLiteral("Start 45 s")));

    restart();
    EXPECT_EQ(app->settings().get(), chosen);
    // The control window shows them as it always showed the described ones.
    EXPECT_EQ(control<QLineEdit>("ent_start_offset")->text(), QStringLiteral("45"));

    open_dialog();
    in_dialog<QPushButton>("btn_venue_clear_defaults")->click();
    ASSERT_TRUE(settle());
    // Clearing the defaults is judged by the next start only; the settings of the running console
    // are not checked after the click.
    restart();
    EXPECT_EQ(app->settings().get(), Settings {});
}

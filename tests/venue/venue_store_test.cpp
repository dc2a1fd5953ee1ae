// The venue as the console keeps it: changes reach the file through the stores' writer, the
// pictures are copied into the data folder, a failed write leaves everything as it was, and the
// master reset takes every file of the venue.
#include "tests/library/library_test_util.h"
#include "venue/venue_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

class VenueStoreTest : public ::testing::Test
{
protected:
    QString data() const { return dir.path(); }
    QString in_data(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QByteArray file(const QString& name) const
    {
        QFile f(in_data(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    // Runs the writer's reports until `done` has been told; its answer.
    bool wait_for(const std::shared_ptr<std::optional<bool>>& told)
    {
        QElapsedTimer clock;
        clock.start();
        while (!told->has_value() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return told->value_or(false);
    }
    std::pair<VenueStore::Done, std::shared_ptr<std::optional<bool>>> teller()
    {
        auto told = std::make_shared<std::optional<bool>>();
        return { [told](bool ok) { *told = ok; }, told };
    }
    CheckedPicture picture(QColor colour, const char* format = "png")
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = in_data(QStringLiteral("chosen.") + QLatin1String(format));
        EXPECT_TRUE(image.save(path));
        PictureCheck check = check_venue_picture(path);
        QFile::remove(path);
        return std::get<CheckedPicture>(std::move(check));
    }

    QTemporaryDir dir;
    StoreWriter writer;
};

} // namespace

TEST_F(VenueStoreTest, ChangesAreOnTheDiskWhenTheyShow)
{
    VenueStore store(data(), writer);
    EXPECT_TRUE(store.load().empty());
    auto [done, told] = teller();
    store.change([](Venue& v) { v.name = QStringLiteral("The Crown"); }, done);
    // Not yet written: the venue is still what the disk holds.
    EXPECT_TRUE(store.venue().empty());
    ASSERT_TRUE(wait_for(told));
    EXPECT_EQ(store.venue().name, QStringLiteral("The Crown"));
    EXPECT_EQ(file(QStringLiteral("tavix_venue.json")), "{\"name\": \"The Crown\"}");

    // Changes asked for one after another build on each other.
    Settings settings;
    settings.tv_font_size = 90;
    store.change([](Venue& v) { v.tv_layout = TvLayout::columns; });
    auto [saved, saved_told] = teller();
    store.save_defaults(settings, saved);
    ASSERT_TRUE(wait_for(saved_told));
    EXPECT_EQ(store.venue().tv_layout, TvLayout::columns);
    EXPECT_EQ(store.venue().defaults, settings);
    EXPECT_EQ(store.pending(), 0);

    // Kept across a restart.
    VenueStore again(data(), writer);
    VenueDamage damage;
    EXPECT_EQ(again.load(&damage), store.venue());
    EXPECT_FALSE(damage.any());

    // Nothing left chosen: no file at all.
    auto [cleared, cleared_told] = teller();
    store.change([](Venue& v) { v = Venue {}; }, cleared);
    ASSERT_TRUE(wait_for(cleared_told));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(VenueStoreTest, PicturesAreCopiedAndTheReplacedCopyGoes)
{
    VenueStore store(data(), writer);
    store.load();
    const CheckedPicture red = picture(Qt::red);
    auto [done, told] = teller();
    store.set_picture(VenuePicture::logo, red, done);
    ASSERT_TRUE(wait_for(told));
    EXPECT_EQ(store.venue().logo, QStringLiteral("tavix_venue_logo_1.png"));
    EXPECT_EQ(file(store.venue().logo), red.bytes);

    const CheckedPicture blue = picture(Qt::blue, "jpg");
    auto [again, again_told] = teller();
    store.set_picture(VenuePicture::logo, blue, again);
    ASSERT_TRUE(wait_for(again_told));
    EXPECT_EQ(store.venue().logo, QStringLiteral("tavix_venue_logo_2.jpg"));
    // The replaced copy is deleted once the file names the new one.
    writer.wait_written();
    QCoreApplication::processEvents();
    EXPECT_EQ(files(),
        QStringList(
            { QStringLiteral("tavix_venue.json"), QStringLiteral("tavix_venue_logo_2.jpg") }));

    // Other values change without touching the pictures.
    auto [named, named_told] = teller();
    store.change(
        [](Venue& v) {
            v.name = QStringLiteral("Pub");
            v.logo = QStringLiteral("tavix_venue_logo_9.png"); // pictures take their own command
        },
        named);
    ASSERT_TRUE(wait_for(named_told));
    EXPECT_EQ(store.venue().logo, QStringLiteral("tavix_venue_logo_2.jpg"));

    auto [gone, gone_told] = teller();
    store.clear_picture(VenuePicture::logo, gone);
    ASSERT_TRUE(wait_for(gone_told));
    writer.wait_written();
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.venue().logo.isEmpty());
    EXPECT_EQ(files(), QStringList { QStringLiteral("tavix_venue.json") });
}

TEST_F(VenueStoreTest, AFailedWriteChangesNothing)
{
    VenueStore store(data(), writer);
    store.load();
    auto [first, first_told] = teller();
    store.change([](Venue& v) { v.name = QStringLiteral("Pub"); }, first);
    ASSERT_TRUE(wait_for(first_told));

    // A full disk: neither the copy nor the file can be written.
    const CheckedPicture green = picture(Qt::green);
    {
        const tunelot::testing::FileSizeLimit full_disk(16);
        auto [done, told] = teller();
        store.set_picture(VenuePicture::qr, green, done);
        EXPECT_FALSE(wait_for(told));
        auto [renamed, renamed_told] = teller();
        store.change([](Venue& v) { v.name = QStringLiteral("Another name"); }, renamed);
        EXPECT_FALSE(wait_for(renamed_told));
    }
    EXPECT_EQ(store.venue().name, QStringLiteral("Pub"));
    EXPECT_TRUE(store.venue().qr.isEmpty());
    EXPECT_EQ(file(QStringLiteral("tavix_venue.json")), "{\"name\": \"Pub\"}");
    EXPECT_EQ(files(), QStringList { QStringLiteral("tavix_venue.json") }) << "no copy is left";
    // The next change starts from what the disk holds.
    auto [after, after_told] = teller();
    store.change([](Venue& v) { v.tv_layout = TvLayout::columns; }, after);
    ASSERT_TRUE(wait_for(after_told));
    EXPECT_EQ(file(QStringLiteral("tavix_venue.json")),
        "{\"name\": \"Pub\", \"tv_layout\": \"columns\"}");
}

TEST_F(VenueStoreTest, CopiesThatNoLongerReadWholeAreLeftOutAtStart)
{
    VenueStore store(data(), writer);
    store.load();
    auto [done, told] = teller();
    store.set_picture(VenuePicture::tv_background, picture(Qt::yellow, "jpg"), done);
    ASSERT_TRUE(wait_for(told));
    auto [logo, logo_told] = teller();
    store.set_picture(VenuePicture::logo, picture(Qt::red), logo);
    ASSERT_TRUE(wait_for(logo_told));

    // The background's copy cut short on the disk, the logo's deleted by hand.
    const QString background = in_data(store.venue().tv_background);
    const QByteArray whole = file(store.venue().tv_background);
    QFile cut(background);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(whole.left(whole.size() / 2));
    cut.close();
    ASSERT_TRUE(QFile::remove(in_data(store.venue().logo)));

    VenueStore again(data(), writer);
    VenueDamage damage;
    const Venue venue = again.load(&damage);
    EXPECT_TRUE(venue.tv_background.isEmpty());
    EXPECT_TRUE(venue.logo.isEmpty());
    EXPECT_EQ(damage.units_lost, 2);
    // The cut copy stays where it is: a damaged file is never deleted by the program.
    EXPECT_TRUE(QFileInfo::exists(background));
}

TEST_F(VenueStoreTest, TheMasterResetTakesEveryFileOfTheVenue)
{
    VenueStore store(data(), writer);
    store.load();
    auto [done, told] = teller();
    store.set_picture(VenuePicture::qr, picture(Qt::black), done);
    ASSERT_TRUE(wait_for(told));
    for (const char* name : { "tavix_venue.damaged-2027-01-03-2130.json", "tavix_library.json" })
        QFile(in_data(QLatin1String(name))).open(QIODevice::WriteOnly);

    auto [reset, reset_told] = teller();
    store.forget(reset);
    ASSERT_TRUE(wait_for(reset_told));
    EXPECT_TRUE(store.venue().empty());
    EXPECT_EQ(files(), QStringList { QStringLiteral("tavix_library.json") });
    VenueStore again(data(), writer);
    EXPECT_TRUE(again.load().empty());
}

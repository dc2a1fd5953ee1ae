// The venue file: its exact bytes, the way back, the rules of each value, and what a damaged or
// hand-edited file still gives.
#include "common/brand.h"
#include "venue/venue_file.h"
#include "venue/venue_picture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// Gives each kind of value something for the writer and the reader to get wrong. The fade-out and
// reveal settings are left as Settings makes them, which is why FULL_TEXT shows "1.0" and "15" for
// them. A value changed here must be changed in FULL_TEXT too, as the tests compare the two in
// both directions.
Venue full_venue()
{
    Venue venue;
    venue.name = QString::fromUtf8("The Crown \"Caf\u00e9\" \u6771\u4eac");
    venue.logo = QStringLiteral("tavix_venue_logo_1.png");
    venue.qr = QStringLiteral("tavix_venue_qr_2.jpg");
    venue.tv_background = QStringLiteral("tavix_venue_tv_background_3.jpg");
    // Given in capitals, written as "#22c55e": a QColor keeps the channels, not the spelling, so
    // the file's lower case is the writer's own.
    venue.accent = QColor(QStringLiteral("#22C55E"));
    venue.tv_layout = TvLayout::columns;
    venue.tv_display = QStringLiteral("HDMI-1");
    venue.audio_device = QStringLiteral("USB Audio CODEC Analog Stereo");
    Settings defaults;
    defaults.play_duration = WholeSetting::from_text(QStringLiteral("35"));
    // Not a number, yet it must come back as "abc": a whole-number setting carries the text that
    // was typed, and the file keeps that text.
    defaults.start_offset = WholeSetting::from_text(QStringLiteral("abc"));
    defaults.fade_in_time = RealSetting::from_text(QStringLiteral("2.5"));
    defaults.tv_font_size = 80;
    defaults.card_font_size = 9;
    defaults.auto_play_active = false;
    defaults.level_active = false;
    defaults.print_layout = CardsPerSheet::four;
    defaults.paper = Paper::a4;
    venue.defaults = defaults;
    return venue;
}

// The members' order and the single space after each colon and comma are part of what is checked.
// ADamagedFileGivesEveryValueThatStandsWhole also cuts this text at places found by key, and at
// one fixed length, so a change of spacing or of the "play" value reaches that test as well.
constexpr char FULL_TEXT[]
    = "{\"name\": \"The Crown \\\"Caf\\u00e9\\\" \\u6771\\u4eac\", \"logo\": "
      "\"tavix_venue_logo_1.png\", \"qr\": \"tavix_venue_qr_2.jpg\", \"tv_background\": "
      "\"tavix_venue_tv_background_3.jpg\", \"accent\": \"#22c55e\", \"tv_layout\": \"columns\", "
      "\"tv_display\": \"HDMI-1\", \"audio_device\": \"USB Audio CODEC Analog Stereo\", "
      "\"defaults\": {\"play\": \"35\", \"start\": \"abc\", \"fade_in\": \"2.5\", \"fade_out\": "
      "\"1.0\", \"reveal\": \"15\", \"tv_font\": 80, \"card_font\": 9, \"auto_play\": false, "
      "\"level\": false, \"layout\": \"4\", \"paper\": \"A4\"}}";

} // namespace

TEST(VenueFile, TextAndWayBack)
{
    const Venue venue = full_venue();
    EXPECT_EQ(venue_file_text(venue), FULL_TEXT);
    VenueDamage damage;
    EXPECT_EQ(parse_venue_file(FULL_TEXT, &damage), venue);
    EXPECT_FALSE(damage.any());

    // Only what is chosen is written; nothing chosen is an empty object.
    EXPECT_EQ(venue_file_text(Venue {}), "{}");
    Venue named;
    named.name = QStringLiteral("Pub");
    EXPECT_EQ(venue_file_text(named), "{\"name\": \"Pub\"}");
    EXPECT_EQ(parse_venue_file("{\"name\": \"Pub\"}"), named);
    // The described settings, saved as defaults, read back as exactly the described ones.
    Venue described_defaults;
    // Defaults that are present but equal to Settings {} are not the same as no defaults. A writer
    // that dropped them as nothing chosen would read back as a Venue without defaults, and the
    // comparison below would fail.
    described_defaults.defaults = Settings {};
    EXPECT_EQ(parse_venue_file(venue_file_text(described_defaults)), described_defaults);
    EXPECT_EQ(settings_at_start(described_defaults), Settings {});

    // Members of a later console are passed over without counting as damage.
    EXPECT_EQ(parse_venue_file(
                  "{\"name\": \"Pub\", \"lights\": [1, 2], \"defaults\": {\"x\": 1}}", &damage)
                  .name,
        QStringLiteral("Pub"));
    EXPECT_FALSE(damage.any());
}

TEST(VenueFile, NothingChosenIsTheConsoleAsDescribed)
{
    const Venue none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(venue_caption(none), QString::fromLatin1(BRAND_CAPTION));
    EXPECT_EQ(window_header_caption(none), QStringLiteral("TAVIX GAMES MUSIC BINGO"));
    EXPECT_EQ(venue_accent(none), QColor(TAVIX_PINK));
    EXPECT_EQ(settings_at_start(none), Settings {});
    ResourceFiles described;
    described.logo_path = QStringLiteral("/res/logo.png");
    described.qr_path = QStringLiteral("/res/qrcode.png");
    // Only the logo is marked as present, though both paths are set. That has_qr is still false at
    // the end shows the flags are carried over and not worked out from the paths.
    described.has_logo = true;
    const ResourceFiles same = venue_pictures(none, QStringLiteral("/data"), described);
    EXPECT_EQ(same.logo_path, described.logo_path);
    EXPECT_EQ(same.qr_path, described.qr_path);
    EXPECT_TRUE(same.has_logo);
    EXPECT_FALSE(same.has_qr);

    const Venue venue = full_venue();
    EXPECT_EQ(venue_caption(venue), venue.name);
    EXPECT_EQ(window_header_caption(venue), venue.name);
    const ResourceFiles own = venue_pictures(venue, QStringLiteral("/data"), described);
    EXPECT_EQ(
        QDir::fromNativeSeparators(own.qr_path), QStringLiteral("/data/tavix_venue_qr_2.jpg"));
    // No file is created under /data here: the flags follow from the names chosen in the venue,
    // not from a look at the disk.
    EXPECT_TRUE(own.has_qr && own.has_tv_bg);
    EXPECT_EQ(own.host_qr_path, described.host_qr_path);
}

TEST(VenueFile, ValuesAgainstTheirRulesAreLeftOutOneByOne)
{
    struct Case
    {
        const char* text;
        const char* why;
    };
    // Each text holds exactly one fault, so that units_lost can be 1 for every row. A wrong
    // "defaults" counts once as a whole, and so does the outer array, whose inner name must not be
    // picked up. The long setting has 33 digits, one more than the limit.
    const Case cases[] = {
        { "{\"name\": \"   \"}", "a name of blanks" },
        { "{\"name\": \"a\\u0007b\"}", "a control character" },
        { "{\"name\": 7}", "a name that is no text" },
        { "{\"logo\": \"../../etc/passwd\"}", "a path out of the data folder" },
        { "{\"logo\": \"/home/host/logo.png\"}", "a path instead of a copy's name" },
        { "{\"logo\": \"tavix_venue_qr_1.png\"}", "another picture's copy" },
        { "{\"qr\": \"tavix_venue_qr_1.gif\"}", "neither PNG nor JPEG" },
        { "{\"accent\": \"pink\"}", "a colour by name" },
        { "{\"accent\": \"#12345\"}", "a short colour" },
        { "{\"tv_layout\": \"grid\"}", "an unknown layout" },
        { "{\"audio_device\": \"\"}", "an empty device" },
        { "{\"defaults\": 3}", "defaults that are no object" },
        { "{\"defaults\": {\"tv_font\": 29}}", "a TV font below the slider" },
        { "{\"defaults\": {\"card_font\": 17}}", "a card font above the slider" },
        { "{\"defaults\": {\"tv_font\": 60.5}}", "a slider's value with a fraction" },
        { "{\"defaults\": {\"layout\": \"3\"}}", "three cards a sheet" },
        { "{\"defaults\": {\"paper\": \"Legal\"}}", "an unknown paper" },
        { "{\"defaults\": {\"auto_play\": \"yes\"}}", "a flag that is text" },
        { "{\"defaults\": {\"play\": \"123456789012345678901234567890123\"}}",
            "a setting's text longer than 32" },
        { "[{\"name\": \"Pub\"}]", "a whole text of another shape" },
    };
    for (const Case& c : cases) {
        VenueDamage damage;
        const Venue venue = parse_venue_file(c.text, &damage);
        EXPECT_EQ(damage.units_lost, 1) << c.why;
        EXPECT_TRUE(venue.name.isEmpty() && venue.logo.isEmpty() && venue.qr.isEmpty()
            && !venue.accent && venue.tv_layout == TvLayout::described
            && venue.audio_device.isEmpty())
            << c.why;
        // A setting left out keeps its described value; the others are kept.
        if (venue.defaults) {
            EXPECT_EQ(*venue.defaults, Settings {}) << c.why;
        }
    }
    // One bad value costs only itself.
    VenueDamage damage;
    // Three values are tried inside and beside "defaults": the font 99 is within its range and
    // stays, while the colour name and the paper given as a number are lost. That makes the 2
    // units counted below, and paper falls back to letter.
    const Venue venue = parse_venue_file(
        "{\"name\": \"Pub\", \"accent\": \"red\", \"defaults\": {\"tv_font\": 99, \"paper\": 4}}",
        &damage);
    EXPECT_EQ(venue.name, QStringLiteral("Pub"));
    EXPECT_FALSE(venue.accent);
    ASSERT_TRUE(venue.defaults);
    EXPECT_EQ(venue.defaults->tv_font_size, 99);
    EXPECT_EQ(venue.defaults->paper, Paper::letter);
    EXPECT_EQ(damage.units_lost, 2);
}

TEST(VenueFile, ADamagedFileGivesEveryValueThatStandsWhole)
{
    const std::string whole = FULL_TEXT;
    struct Case
    {
        std::string text;
        const char* what;
        bool cut_short;
    };
    const size_t layout_at = whole.find("\"tv_layout\"");
    // The quotes are part of the search: without them "tv_display" would match first, as it
    // contains "play" and stands earlier in the text.
    const size_t play_at = whole.find("\"play\"");
    // The first text ends in "HD, an unclosed string. The second gains 11 bytes; the \x02 escape
    // ends at the g because g is no hex digit, so a word starting with a to f there would change
    // the bytes. In the third, 14 is the length of "play": "35", with its quotes and the space
    // after the comma, so the broken member takes exactly the place of the good one.
    const Case cases[] = {
        // Cut in the middle of the TV display's name: everything before it stands.
        { whole.substr(0, whole.find("HDMI") + 2), "cut in a value", true },
        // Garbage in the middle of the object: the values on both sides stand.
        { whole.substr(0, layout_at) + "\x01\x02garbage!!" + whole.substr(layout_at),
            "garbage between values", false },
        // A value's text broken by a stray byte: that value is lost, the rest stand.
        { whole.substr(0, play_at) + "\"play\": 3x5, " + whole.substr(play_at + 14),
            "a broken setting", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VenueDamage damage;
        const Venue venue = parse_venue_file(c.text, &damage);
        EXPECT_TRUE(damage.any());
        EXPECT_TRUE(damage.malformed);
        EXPECT_EQ(damage.cut_short, c.cut_short);
        ASSERT_TRUE(damage.first_at);
        // Name, logo and accent stand before the damage in all three texts, so they can be checked
        // for every case. What differs from case to case is checked after the loop.
        EXPECT_EQ(venue.name, full_venue().name);
        EXPECT_EQ(venue.logo, full_venue().logo);
        EXPECT_EQ(venue.accent, full_venue().accent);
    }
    // Cut short: what came after the cut is simply not there.
    const Venue cut = parse_venue_file(cases[0].text);
    // The half-read "HD" is not handed on as a display name: a value without its end is dropped
    // whole.
    EXPECT_TRUE(cut.tv_display.isEmpty());
    EXPECT_FALSE(cut.defaults);
    EXPECT_EQ(cut.tv_layout, TvLayout::columns);
    // Garbage between values: everything else read, the garbage counted.
    VenueDamage damage;
    const Venue around = parse_venue_file(cases[1].text, &damage);
    EXPECT_EQ(around, full_venue());
    // No known value was lost, so the garbage shows only as one place and its bytes. The bound of
    // 9 leaves the reader some freedom in how many of the 11 added bytes it counts.
    EXPECT_EQ(damage.units_lost, 0);
    EXPECT_EQ(damage.places, 1);
    EXPECT_GE(damage.unreadable_bytes, 9);
    // A broken setting: lost, the other settings kept.
    VenueDamage broken;
    const Venue setting = parse_venue_file(cases[2].text, &broken);
    ASSERT_TRUE(setting.defaults);
    // Back to the described duration: neither the old 35 nor the leading 3 of "3x5" is used.
    EXPECT_EQ(setting.defaults->play_duration, Settings {}.play_duration);
    EXPECT_EQ(setting.defaults->tv_font_size, 80);
    EXPECT_EQ(setting.defaults->paper, Paper::a4);
    EXPECT_EQ(broken.units_lost, 1);

    // The list follows the file's order and stops at the TV layout, the last value that was
    // complete before the cut.
    EXPECT_EQ(venue_recovered_text(cut),
        QStringLiteral("the name, the logo, the QR picture, the TV background, the accent colour "
                       "and the TV layout"));
    EXPECT_EQ(venue_recovered_text(Venue {}), QStringLiteral("nothing"));
}

TEST(VenueFile, LoadingMissingLargeAndOddFiles)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("tavix_venue.json"));
    VenueDamage damage;
    EXPECT_TRUE(load_venue_file(path, &damage).empty());
    EXPECT_FALSE(damage.any()); // missing: nothing chosen, nothing damaged

    // A folder cannot be read as a file whatever the user's rights, so this case does not depend
    // on file permissions. It has to be removed again before a real file can be opened under the
    // same name.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder under the file's name
    EXPECT_TRUE(load_venue_file(path, &damage).empty());
    EXPECT_TRUE(damage.unreadable);
    ASSERT_TRUE(QDir().rmdir(path));

    // A file past the limit: its first part read, the rest counted.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"name\": \"Pub\"}");
    // The object's 15 bytes come first, then blanks for the whole limit, then 4 more bytes: 19
    // past the limit. The name lies well inside the part that is read, so it survives while the
    // damage is still reported.
    file.write(QByteArray(VENUE_FILE_MAX_BYTES, ' '));
    file.write("junk");
    // Closing writes out what QFile still buffers; load_venue_file opens the path on its own and
    // would otherwise see a shorter file.
    file.close();
    VenueDamage large;
    EXPECT_EQ(load_venue_file(path, &large).name, QStringLiteral("Pub"));
    EXPECT_TRUE(large.any());
    EXPECT_GT(large.unreadable_bytes, 0);
}

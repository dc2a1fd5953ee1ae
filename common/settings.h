// The host's settings: one typed value with one set of defaults. The entries of the control
// window are read into it at one edge (the text the host typed becomes a number, or the
// knowledge that it is none); every other part reads numbers from it. Settings are never
// stored with the library or the cards: every start begins from these defaults.
#pragma once

#include <QString>
#include <optional>

namespace tunelot {

// A setting typed into an entry: the number its text reads as (whole numbers drop their
// fraction toward zero), or nothing when the text is no number. The text is kept as typed, for
// the entry itself and for the message a command gives when it cannot read it.
template <class T> struct EntrySetting
{
    QString text;
    std::optional<T> value;

    static EntrySetting from_text(const QString& typed);
    bool operator==(const EntrySetting&) const = default;
};
using WholeSetting = EntrySetting<long long>;
using RealSetting = EntrySetting<double>;
template <> WholeSetting WholeSetting::from_text(const QString& typed);
template <> RealSetting RealSetting::from_text(const QString& typed);

// The cards a printed sheet holds: one, two one above the other, or four in two rows of two.
enum class CardsPerSheet
{
    one = 1,
    two = 2,
    four = 4,
};
// The paper the cards are printed on: US Letter, as always, or A4 (210 × 297 mm).
enum class Paper
{
    letter,
    a4,
};
// The layout as its radio button's value, "1", "2" or "4", and back (nothing for another text).
QString layout_text(CardsPerSheet cards);
std::optional<CardsPerSheet> layout_from_text(const QString& text);
// The paper as its name, "Letter" or "A4", and back (nothing for another text).
QString paper_text(Paper paper);
std::optional<Paper> paper_from_text(const QString& text);

struct Settings
{
    WholeSetting play_duration = WholeSetting::from_text(QStringLiteral("42"));
    WholeSetting start_offset = WholeSetting::from_text(QStringLiteral("30"));
    RealSetting fade_in_time = RealSetting::from_text(QStringLiteral("1.0"));
    RealSetting fade_out_time = RealSetting::from_text(QStringLiteral("1.0"));
    WholeSetting reveal_time = WholeSetting::from_text(QStringLiteral("15"));
    int tv_font_size = 60; // 30 to 100, the "TV Font:" slider
    int card_font_size = 11; // 8 to 16, the "Font Size:" slider
    bool auto_play_active = true;
    // "LEVEL": every song at the same loudness.
    bool level_active = true;
    CardsPerSheet print_layout = CardsPerSheet::two;
    Paper paper = Paper::letter;

    bool operator==(const Settings&) const = default;
};

// The numbers a song reads from the settings: each setting's own, or the default's where its
// text is no number (a journal of an older run can bring such a text back; the entries take
// numbers only). A song start never fails on a setting.
struct PlayNumbers
{
    long long start_offset = 0;
    long long play_duration = 0;
    double fade_in_time = 0;
    double fade_out_time = 0;
    long long reveal_time = 0;
};
PlayNumbers play_numbers(const Settings& settings);

} // namespace tunelot

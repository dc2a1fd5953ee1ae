// Titles from file names: the worked examples, and digits and white space beyond ASCII.
#include "library/title_cleaner.h"

#include <gtest/gtest.h>

using tunelot::clean_filename;

namespace {

struct Case
{
    const char16_t* name;
    const char16_t* title;
};

void expect_titles(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(clean_filename(name), QString::fromUtf16(c.title)) << name.toStdString();
    }
}

} // namespace

TEST(CleanFilename, WorkedExamples)
{
    expect_titles({
        { u"03 - Neon Harbour.mp3", u"Neon Harbour" },
        { u"01. Blue Horizon - Skyline Drive.mp3", u"Skyline Drive" },
        { u"12AB-05 - The Velvet Tides - Paper Moon (Karaoke Version).mp3", u"Paper Moon" },
        { u"05 - 12AB - Quiet Fields.mp3", u"Quiet Fields" },
        { u"07-112K Harbour_Lights [Remix].ogg", u"Harbour Lights" },
        { u"4k-09 Song.mp3", u"4k-09 Song" },
        { u"Glass Rivers - Night Train - Live.MP3", u"Night Train - Live" },
        { u"Amber_Lane_-_Slow_Tide.wav", u"Amber Lane - Slow Tide" },
        { u"7 Seas of Rhyme.mp3", u"Seas of Rhyme" },
        { u"2Step Shuffle.m4a", u"2Step Shuffle" },
        { u"1-2-3 Go.mp3", u"2-3 Go" },
        { u"Rain (Acoustic) Version.mp3", u"Rain  Version" },
        { u"Moon Dance (Club Mix - Extended).mp3", u"Extended)" },
        { u"(Intro).mp3", u"" },
        { u"a.b.c.ogg", u"a.b.c" },
        { u"._Track.mp3", u". Track" },
    });
}

TEST(CleanFilename, ExtensionsAndBrackets)
{
    expect_titles({
        { u"No Extension", u"No Extension" },
        { u".hidden", u".hidden" }, // nothing but dots before the last dot: nothing cut
        { u"...", u"..." },
        { u"..mp3", u"..mp3" },
        { u"  Padded  .mp3", u"Padded" },
        { u"[Live] [2019] Song (Edit) (Remaster).mp3", u"Song" },
        { u"Song [unclosed.mp3", u"Song [unclosed" },
        { u"Song (a) b).mp3", u"Song  b)" },
        { u"x[(y])z.mp3", u"x)z" }, // the first shortest match from the left wins
        { u"A - B - C.mp3", u"B - C" },
        { u"A-B - C.mp3", u"C" },
        { u"Under_score_ .mp3", u"Under score" },
        { u"12AB-05.mp3", u"" },
        { u"12ABC-05 - Three Capitals.mp3", u"Three Capitals" }, // step 5 does the work
        { u"12ab-05 Lower.mp3", u"12ab-05 Lower" },
        { u"1.2.3 Dots.mp3", u"2.3 Dots" },
        { u"01 -- Double.mp3", u"Double" },
    });
}

TEST(CleanFilename, DigitsAndWhiteSpaceBeyondAscii)
{
    expect_titles({
        // Any decimal digit: Arabic-Indic, Devanagari, full-width.
        { u"\u0660\u0663 - Arabic Digits.mp3", u"Arabic Digits" },
        { u"\u0967\u0968 Devanagari.mp3", u"Devanagari" },
        { u"\uFF11\uFF12AB-\uFF10\uFF15 Full Width.mp3", u"Full Width" },
        // Digits that are not decimal stay: superscripts, Roman numerals.
        { u"\u00B2 Squared.mp3", u"\u00B2 Squared" },
        { u"\u2163 Roman.mp3", u"\u2163 Roman" },
        // Any white space: no-break, em and ideographic spaces, line separator.
        { u"12\u3000Ideographic.mp3", u"Ideographic" },
        { u"01\u2003-\u200302A\u00A0-\u00A0Em Space.mp3", u"Em Space" },
        { u"\u00A0\u2028Trimmed\u3000.mp3", u"Trimmed" },
        { u"A\u00A0-\u00A0B.mp3", u"A\u00A0-\u00A0B" }, // step 5 wants plain spaces
        // [A-Z] is the ASCII capitals only.
        { u"3A-4 Song.mp3", u"Song" },
        { u"3\u00C4-4 Song.mp3", u"3\u00C4-4 Song" },
        { u"3\uFF21-4 Song.mp3", u"3\uFF21-4 Song" },
        // Characters outside the Basic Multilingual Plane pass through.
        { u"05 - \U0001F3B5 Tune_\U0001F600.mp3", u"\U0001F3B5 Tune \U0001F600" },
    });
}

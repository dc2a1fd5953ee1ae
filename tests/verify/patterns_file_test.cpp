// The patterns file: its exact bytes, the way back, and what a damaged or hand-edited file
// still gives.
#include "common/atomic_write.h"
#include "verify/drawn_pattern.h"
#include "verify/patterns_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

CellMask cells(std::initializer_list<int> list)
{
    CellMask mask = 0;
    for (int cell : list)
        mask |= cell_bit(cell);
    return mask;
}

QStringList names_of(const std::vector<Pattern>& patterns)
{
    QStringList names;
    for (const Pattern& p : patterns)
        names << p.name;
    return names;
}

const std::vector<Pattern> OWN {
    drawn_pattern(QStringLiteral("Big T"), cells({ 0, 1, 2, 3, 4, 7, 12, 17, 22 })),
    drawn_pattern(QString::fromUtf8("Caf\u00e9 \"Corner\" \U0001F3B5"), cells({ 24 })),
};

constexpr char OWN_TEXT[]
    = "{\"patterns\": [{\"name\": \"Big T\", \"cells\": [0, 1, 2, 3, 4, 7, 12, "
      "17, 22]}, {\"name\": \"Caf\\u00e9 \\\"Corner\\\" \\ud83c\\udfb5\", "
      "\"cells\": [24]}]}";

} // namespace

TEST(PatternsFile, TextAndWayBack)
{
    EXPECT_EQ(patterns_file_text(OWN), OWN_TEXT);
    EXPECT_EQ(patterns_file_text({}), "{\"patterns\": []}");
    // The built-in patterns are never stored, even when handed over.
    std::vector<Pattern> with_builtin = OWN;
    with_builtin.insert(with_builtin.begin(), builtin_patterns().begin(), builtin_patterns().end());
    EXPECT_EQ(patterns_file_text(with_builtin), OWN_TEXT);

    PatternsDamage damage;
    EXPECT_EQ(parse_patterns_file(OWN_TEXT, &damage), OWN);
    EXPECT_FALSE(damage.any());
    EXPECT_TRUE(parse_patterns_file("", &damage).empty());
    EXPECT_FALSE(damage.any());

    // Other members of an entry or of the file (a later console's) are passed over.
    EXPECT_EQ(
        parse_patterns_file(
            R"({"version": 2, "patterns": [{"cells": [0, 0, 6], "colour": "red", "name": " A  b "}]})",
            &damage),
        std::vector<Pattern> { drawn_pattern(QStringLiteral("A b"), cells({ 0, 6 })) });
    EXPECT_FALSE(damage.any());
}

// A file that reads as JSON but holds entries against the rules: those entries are left out and
// counted, the rest kept in order.
TEST(PatternsFile, EntriesAgainstTheRules)
{
    const std::string text = R"({"patterns": [
        {"name": "Good", "cells": [1]},
        {"name": "", "cells": [1]},
        {"name": "No cells", "cells": []},
        {"name": "Cell 25", "cells": [25]},
        {"name": "Negative", "cells": [-1]},
        {"name": "Half", "cells": [1.5]},
        {"name": "Text cell", "cells": ["3"]},
        {"name": "x", "cells": [2]},
        {"name": "good", "cells": [3]},
        {"name": 7, "cells": [3]},
        {"cells": [3]},
        "Just a text",
        {"name": "A name far too long for the television screen", "cells": [3]},
        {"name": "Kept too", "cells": [0, 24]}
    ]})";
    PatternsDamage damage;
    const std::vector<Pattern> kept = parse_patterns_file(text, &damage);
    EXPECT_EQ(names_of(kept), (QStringList { "Good", "Kept too" }));
    EXPECT_EQ(damage.units_lost, 12);
    EXPECT_FALSE(damage.malformed);

    for (const char* other : { "[]", "{}", R"({"patterns": {}})", "7", R"("patterns")" }) {
        SCOPED_TRACE(other);
        PatternsDamage shape;
        EXPECT_TRUE(parse_patterns_file(other, &shape).empty());
        EXPECT_TRUE(shape.any());
    }

    // No more than MAX_OWN_PATTERNS are taken.
    std::string many = "{\"patterns\": [";
    for (int i = 0; i < MAX_OWN_PATTERNS + 5; ++i)
        many += (i ? ", " : "") + std::string("{\"name\": \"P") + std::to_string(i)
            + "\", \"cells\": [0]}";
    many += "]}";
    PatternsDamage over;
    EXPECT_EQ(parse_patterns_file(many, &over).size(), size_t(MAX_OWN_PATTERNS));
    EXPECT_EQ(over.units_lost, 5);
}

// A damaged text: every pattern that stands whole is kept, wherever it is; what was lost and
// where the damage begins are told.
TEST(PatternsFile, DamagedTextKeepsEveryWholePattern)
{
    const std::string whole = OWN_TEXT;
    const struct
    {
        const char* name;
        std::string text;
        QStringList kept;
        bool cut_short;
    } cases[] = {
        { "cut in the second pattern", whole.substr(0, whole.size() - 12), { "Big T" }, true },
        { "cut after the first pattern", whole.substr(0, whole.find("}, {") + 1), { "Big T" },
            true },
        { "garbage between the patterns",
            std::string(whole).insert(whole.find("}, {") + 2, "\x01\xff garbage ]]"), names_of(OWN),
            false },
        { "the head lost", whole.substr(whole.find("{\"name\"")), names_of(OWN), false },
        { "a broken first pattern",
            std::string(whole).replace(whole.find("\"cells\": [0"), 11, "\"cells\": [0x"),
            { QString::fromUtf8("Caf\u00e9 \"Corner\" \U0001F3B5") }, false },
        { "zero bytes over the middle",
            std::string(whole).replace(whole.find("\"Big T\""), 7, std::string(7, '\0')),
            { QString::fromUtf8("Caf\u00e9 \"Corner\" \U0001F3B5") }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatternsDamage damage;
        EXPECT_EQ(names_of(parse_patterns_file(c.text, &damage)), c.kept);
        EXPECT_TRUE(damage.any());
        EXPECT_TRUE(damage.malformed);
        EXPECT_TRUE(damage.first_at.has_value());
        EXPECT_EQ(damage.cut_short, c.cut_short);
    }

    // A lone half of a surrogate pair is the replacement character, not the loss of a name.
    PatternsDamage damage;
    const std::vector<Pattern> mended = parse_patterns_file(
        R"({"patterns": [{"name": "Odd \ud800 one", "cells": [5]}]})", &damage);
    ASSERT_EQ(mended.size(), 1u);
    EXPECT_EQ(mended[0].name, QString::fromUtf8("Odd \uFFFD one"));
    EXPECT_FALSE(damage.any());
}

// The file on disk, through the atomic writer: written, read back, missing, not a file, larger
// than is ever read.
TEST(PatternsFile, OnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(PATTERNS_FILE_NAME));

    PatternsDamage missing;
    EXPECT_TRUE(load_patterns_file(path, &missing).empty());
    EXPECT_FALSE(missing.any());

    ASSERT_TRUE(write_file_atomically(path, patterns_file_text(OWN)));
    PatternsDamage none;
    EXPECT_EQ(load_patterns_file(path, &none), OWN);
    EXPECT_FALSE(none.any());

    const QString folder = QDir(dir.path()).filePath(QStringLiteral("folder.json"));
    ASSERT_TRUE(QDir().mkdir(folder));
    PatternsDamage not_a_file;
    EXPECT_TRUE(load_patterns_file(folder, &not_a_file).empty());
    EXPECT_TRUE(not_a_file.unreadable.has_value());

    // Past the most that is read, nothing of ours stands: the first part still gives its
    // patterns, the rest is told.
    std::string large = OWN_TEXT;
    large.resize(PATTERNS_FILE_MAX_BYTES + 100, ' ');
    ASSERT_TRUE(write_file_atomically(path, large));
    PatternsDamage over;
    EXPECT_EQ(load_patterns_file(path, &over), OWN);
    EXPECT_TRUE(over.any());
    EXPECT_EQ(over.unreadable_bytes, 100);
}

// The faces a card embeds: read from the fonts the dependency script installs, refused when
// damaged or not embeddable, and cut down to subsets that another reader (Qt's, over FreeType)
// draws exactly as the whole face.
#include "cards/card_fonts.h"
#include "cards/card_pdf.h"
#include "cards/true_type.h"

#include <QFile>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRawFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// The installed face of a family, as the cards find it.
std::shared_ptr<const TrueTypeFace> installed_face(const QString& family)
{
    const std::shared_ptr<const CardFaces> faces = CardFaces::installed();
    for (int i = 0; i < faces->size(); ++i) {
        if (faces->face(i).family() == family)
            return TrueTypeFace::open(faces->face(i).source());
    }
    return nullptr;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// Where a table of a plain font file starts.
qsizetype table_offset(const QByteArray& font, const char* tag)
{
    const int count = (uchar(font[4]) << 8) | uchar(font[5]);
    for (int i = 0; i < count; ++i) {
        if (font.mid(12 + 16 * i, 4) == QByteArray(tag))
            return be32(font, 12 + 16 * i + 8);
    }
    return -1;
}

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

quint32 glyph_of(const QRawFont& font, char32_t code)
{
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&code, 1));
    return glyphs.isEmpty() ? 0 : glyphs.front();
}

} // namespace

TEST(TrueTypeFaces, TheInstalledFacesCoverTheScriptsOfTheCards)
{
    const std::shared_ptr<const CardFaces> faces = CardFaces::installed();
    ASSERT_GE(faces->size(), 2) << "run tools/install_deps.sh";
    // The first face is the bold Latin one, with Helvetica's widths (to the unit, rounded down
    // as the PDF writer rounds them).
    const TrueTypeFace& latin = faces->face(0);
    EXPECT_EQ(latin.family(), QStringLiteral("Liberation Sans"));
    const FontWidths& helvetica = helvetica_bold_widths();
    for (char c = 'A'; c <= 'Z'; ++c)
        EXPECT_NEAR(latin.width(char32_t(c)), helvetica.per_byte[uchar(c)], 1) << c;
    for (const char32_t code : { 0x0141, 0x011F, 0x0131, 0x03AC, 0x041A, 0x6771, 0x30BF, 0xC0AC })
        EXPECT_GE(faces->face_for(code), 0) << std::hex << static_cast<unsigned>(code);
    // What no installed face draws: emoji (colour bitmaps only) and a private character.
    EXPECT_EQ(faces->face_for(0x1F389), -1);
    EXPECT_EQ(faces->face_for(0x10FFFD), -1);
}

TEST(TrueTypeFaces, ASubsetDrawsItsCharactersExactlyAsTheWholeFace)
{
    const QString text
        = QString::fromUtf8("ŁÓDŹ AĞRI DAĞI ΕΛΛΆΔΑ КИНО ÅÇÑ 東京タワー 사랑해 月亮代表我的心 ?");
    for (const QString& family :
        { QStringLiteral("Liberation Sans"), QStringLiteral("WenQuanYi Micro Hei") }) {
        SCOPED_TRACE(family.toStdString());
        const std::shared_ptr<const TrueTypeFace> face = installed_face(family);
        ASSERT_TRUE(face);
        std::vector<char32_t> codes;
        for (const uint c : text.toUcs4()) {
            if (face->has(c))
                codes.push_back(c);
        }
        ASSERT_GT(codes.size(), 5u);
        const std::optional<QByteArray> subset
            = face->subset(codes, QStringLiteral("Tunelot-Test"));
        ASSERT_TRUE(subset);
        // A handful of glyphs, whatever the size of the face.
        EXPECT_LT(subset->size(), 40 * 1024);

        const QRawFont whole(face->source().path, 200, QFont::PreferNoHinting);
        const QRawFont part(*subset, 200, QFont::PreferNoHinting);
        ASSERT_TRUE(whole.isValid());
        ASSERT_TRUE(part.isValid());
        for (const char32_t code : codes) {
            ASSERT_TRUE(part.supportsCharacter(code)) << std::hex << static_cast<unsigned>(code);
            const quint32 a = glyph_of(whole, code), b = glyph_of(part, code);
            // Accented capitals are built of parts: those came along, renumbered.
            EXPECT_EQ(whole.pathForGlyph(a), part.pathForGlyph(b))
                << std::hex << static_cast<unsigned>(code);
            EXPECT_EQ(whole.advancesForGlyphIndexes(QList<quint32> { a }),
                part.advancesForGlyphIndexes(QList<quint32> { b }));
        }
        EXPECT_FALSE(part.supportsCharacter(U'Q'));
    }
}

TEST(TrueTypeFaces, ThousandsOfScatteredCharactersFitOneMapOrNone)
{
    const std::shared_ptr<const TrueTypeFace> face
        = installed_face(QStringLiteral("WenQuanYi Micro Hei"));
    ASSERT_TRUE(face);
    // A big batch: every 7th Han character and every 5th Hangul syllable.
    std::vector<char32_t> codes;
    for (char32_t c = 0x4E00; c <= 0x9FA5; c += 7)
        codes.push_back(c);
    for (char32_t c = 0xAC00; c <= 0xD7A3; c += 5)
        codes.push_back(c);
    const std::optional<QByteArray> subset = face->subset(codes, QStringLiteral("Many"));
    ASSERT_TRUE(subset);
    const QRawFont part(*subset, 50, QFont::PreferNoHinting);
    ASSERT_TRUE(part.isValid());
    for (const char32_t code : codes)
        ASSERT_EQ(part.supportsCharacter(code), face->has(code))
            << std::hex << static_cast<unsigned>(code);
    EXPECT_FALSE(part.supportsCharacter(0x4E01));

    // More separate characters than one format 4 map can hold (every other character the face
    // has): no subset, and the sheet embeds the whole face instead.
    codes.clear();
    bool take = true;
    for (char32_t c = 0; c < 0xFFFF; ++c) {
        if (face->has(c) && (take = !take))
            codes.push_back(c);
    }
    ASSERT_GT(codes.size(), 12000u);
    EXPECT_FALSE(face->subset(codes, QStringLiteral("TooMany")));
}

TEST(TrueTypeFaces, DamagedOrForbiddenFontsAreRefused)
{
    const std::shared_ptr<const TrueTypeFace> latin
        = installed_face(QStringLiteral("Liberation Sans"));
    const std::shared_ptr<const TrueTypeFace> cjk
        = installed_face(QStringLiteral("WenQuanYi Micro Hei"));
    ASSERT_TRUE(latin);
    ASSERT_TRUE(cjk);
    const QByteArray good = file_bytes(latin->source().path);
    ASSERT_GT(good.size(), 1000);
    const qsizetype os2 = table_offset(good, "OS/2");
    const qsizetype cmap = table_offset(good, "cmap");
    const qsizetype loca = table_offset(good, "loca");
    ASSERT_GT(os2, 0);
    ASSERT_GT(cmap, 0);
    ASSERT_GT(loca, 0);

    auto patched = [&](qsizetype at, const QByteArray& with) {
        QByteArray bytes = good;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int index;
    };
    const Case cases[] = {
        { "not a font", QByteArray(5000, 'x'), 0 },
        { "CFF outlines", patched(0, "OTTO"), 0 },
        { "licence forbids embedding", patched(os2 + 8, QByteArray("\x00\x02", 2)), 0 },
        { "licence forbids subsetting", patched(os2 + 8, QByteArray("\x01\x00", 2)), 0 },
        { "cut in half", good.left(good.size() / 2), 0 },
        { "character map past the end", patched(cmap + 8, QByteArray("\x7f\xff\xff\xff", 4)), 0 },
        { "glyph offsets running backwards", patched(loca, QByteArray("\xff\xff\xff\xff", 4)), 0 },
        { "a face index in a plain font", good, 1 },
    };
    QTemporaryDir dir;
    EXPECT_TRUE(TrueTypeFace::open({ write_file(dir, QStringLiteral("good.ttf"), good), 0 }));
    for (const Case& c : cases) {
        const QString path = write_file(dir, QLatin1String(c.what), c.bytes);
        EXPECT_FALSE(TrueTypeFace::open({ path, c.index })) << c.what;
    }
    EXPECT_FALSE(TrueTypeFace::open({ dir.filePath(QStringLiteral("absent.ttf")), 0 }));
    EXPECT_FALSE(TrueTypeFace::open({ cjk->source().path, 7 })) << "beyond the collection";
    EXPECT_TRUE(TrueTypeFace::open({ cjk->source().path, 1 })) << "its second face";
}

TEST(TrueTypeFaces, AFontChangedOnDiskGivesNoSubset)
{
    const std::shared_ptr<const TrueTypeFace> latin
        = installed_face(QStringLiteral("Liberation Sans"));
    ASSERT_TRUE(latin);
    QTemporaryDir dir;
    const QString path
        = write_file(dir, QStringLiteral("copy.ttf"), file_bytes(latin->source().path));
    const std::shared_ptr<const TrueTypeFace> face = TrueTypeFace::open({ path, 0 });
    ASSERT_TRUE(face);
    ASSERT_TRUE(face->subset({ U'Ł' }, QStringLiteral("Copy")));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    EXPECT_FALSE(face->subset({ U'Ł' }, QStringLiteral("Copy")));
    QFile::remove(path);
    EXPECT_FALSE(face->subset({ U'Ł' }, QStringLiteral("Copy")));
}

TEST(TrueTypeFaces, RandomDamageIsRefusedOrReadNeverACrash)
{
    // A small font dense with every table (a subset), damaged byte by byte at random: opening
    // and subsetting it must stay inside its bytes (the sanitizer build checks every read).
    const std::shared_ptr<const TrueTypeFace> latin
        = installed_face(QStringLiteral("Liberation Sans"));
    ASSERT_TRUE(latin);
    const std::vector<char32_t> codes { U'Ł', U'Ó', U'D', U'Ź', U'Ğ', U'ı', U'Ω', U'Ж', U'?' };
    const std::optional<QByteArray> small = latin->subset(codes, QStringLiteral("Small"));
    ASSERT_TRUE(small);
    QTemporaryDir dir;
    QRandomGenerator random(1616);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = *small;
        const int flips = 1 + random.bounded(8);
        for (int i = 0; i < flips; ++i)
            bytes[random.bounded(bytes.size())] = static_cast<char>(random.bounded(256));
        const QString path = write_file(dir, QStringLiteral("damaged.ttf"), bytes);
        if (const std::shared_ptr<const TrueTypeFace> face = TrueTypeFace::open({ path, 0 })) {
            ++opened;
            for (const char32_t code : codes)
                face->width(code);
            face->subset(codes, QStringLiteral("Again"));
        }
    }
    EXPECT_GT(opened, 0); // most damage falls where nothing checks it: glyph outlines
}

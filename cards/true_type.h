// TrueType faces for the card sheets: the few tables a card needs, read from one face of a font
// file (or collection), and a small font made of only the glyphs a document uses, which the PDF
// writer embeds. Only TrueType outlines are read: the PDF writer cannot embed CFF ones.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QFile;

namespace tunelot {

// One face of a font file: index 0 for a plain font, the face's place in a collection (.ttc).
struct FaceSource
{
    QString path;
    int index = 0;
    bool operator==(const FaceSource&) const = default;
};

class TrueTypeFace
{
public:
    // Nothing when the file cannot be read, holds no such face, has no TrueType outlines (a CFF
    // or bitmap font), forbids embedding or subsetting, or maps no Unicode character.
    static std::shared_ptr<const TrueTypeFace> open(const FaceSource& source);

    const FaceSource& source() const { return source_; }
    const QString& postscript_name() const { return postscript_name_; }
    const QString& family() const { return family_; }

    // The glyph of a character; 0 when the face has none. Only the Basic Multilingual Plane is
    // mapped, since the PDF writer's Unicode encoding stops there.
    std::uint16_t glyph(char32_t code) const { return code < 0x10000 ? (*cmap_)[code] : 0; }
    bool has(char32_t code) const { return glyph(code) != 0; }
    // The advance of a character in 1/1000 em, rounded down as the PDF writer rounds it.
    int width(char32_t code) const;
    // The descent below the baseline in 1/1000 em (negative), as the PDF writer reports it.
    int descent() const { return descender_ * 1000 / units_per_em_; }
    // The ascent above the baseline in 1/1000 em.
    int ascent() const { return ascender_ * 1000 / units_per_em_; }

    // A TrueType font holding .notdef and the glyphs of `codes` (with the glyphs they are built
    // from), mapped from those characters, under the given PostScript name. Characters the face
    // lacks are left out. Nothing when the font file changed since it was opened, or the
    // characters do not fit one character map.
    std::optional<QByteArray> subset(
        const std::vector<char32_t>& codes, const QString& postscript_name) const;

private:
    TrueTypeFace() = default;
    bool read_tables(QFile& file, std::uint32_t directory, QByteArray& cmap, QByteArray& name);
    bool read_metrics();
    bool read_cmap(const QByteArray& cmap);
    void read_names(const QByteArray& name);
    std::optional<QByteArray> read_glyph(QFile& file, std::uint16_t glyph) const;

    FaceSource source_;
    qint64 file_size_ = 0;
    QDateTime file_modified_;
    QString postscript_name_, family_, subfamily_;
    int units_per_em_ = 1000;
    int descender_ = 0;
    int ascender_ = 0;
    std::uint16_t num_glyphs_ = 0;
    std::uint32_t glyf_offset_ = 0, glyf_length_ = 0;
    std::vector<std::uint32_t> loca_; // num_glyphs_ + 1 offsets into glyf
    std::vector<std::uint16_t> advances_;
    std::vector<std::int16_t> left_bearings_;
    // Code point → glyph for the whole plane: a lookup that costs nothing per character.
    std::unique_ptr<std::array<std::uint16_t, 0x10000>> cmap_;
    // Read once; the tables copied into every subset, and those the metrics come from.
    QByteArray head_, hhea_, maxp_, os2_, post_, cvt_, fpgm_, prep_, hmtx_, loca_table_;
};

} // namespace tunelot

// Finding the faces a card may embed. Each candidate is opened and checked before use: a face
// that is missing, damaged, CFF-outlined or not embeddable is passed over for the next.
#include "cards/card_fonts.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>
#include <algorithm>

#if defined(TUNELOT_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace tunelot {

namespace {

// Characters that some face should draw, one for each script a host is likely to print: Polish,
// Turkish, Greek, Cyrillic, Han, Hiragana, Katakana, Hangul.
constexpr char32_t PROBES[] = { 0x0141, 0x011E, 0x03A9, 0x0416, 0x6771, 0x3042, 0x30A2, 0xD55C };

#if defined(TUNELOT_HAVE_FONTCONFIG)

struct Family
{
    const char* name;
    int weight;
};

// Liberation Sans has Helvetica's widths, so a Polish or Greek title looks like the rest of the
// card; DejaVu Sans covers more letters. The CJK faces carry TrueType outlines (the Noto CJK
// fonts are CFF, which the PDF writer cannot embed).
constexpr Family FAMILIES[] = { { "Liberation Sans", FC_WEIGHT_BOLD }, { "Arimo", FC_WEIGHT_BOLD },
    { "DejaVu Sans", FC_WEIGHT_BOLD }, { "WenQuanYi Micro Hei", FC_WEIGHT_REGULAR },
    { "WenQuanYi Zen Hei", FC_WEIGHT_REGULAR }, { "Droid Sans Fallback", FC_WEIGHT_REGULAR } };

std::optional<FaceSource> source_of(FcPattern* font)
{
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return FaceSource { QFile::decodeName(reinterpret_cast<const char*>(file)), index };
}

bool has_family(FcPattern* font, const char* family)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (name && FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0)
            return true;
    }
    return false;
}

// The installed fonts closest to a pattern, best first; the pattern is consumed.
template <class Visit> void sorted_fonts(FcPattern* pattern, Visit visit)
{
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set)
        return;
    for (int i = 0; i < set->nfont; ++i) {
        if (visit(set->fonts[i]))
            break;
    }
    FcFontSetDestroy(set);
}

std::vector<FaceSource> named_sources()
{
    std::vector<FaceSource> sources;
    if (!FcInit())
        return sources;
    for (const Family& family : FAMILIES) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.name));
        FcPatternAddInteger(pattern, FC_WEIGHT, family.weight);
        sorted_fonts(pattern, [&](FcPattern* font) {
            if (!has_family(font, family.name))
                return false;
            if (const std::optional<FaceSource> source = source_of(font))
                sources.push_back(*source);
            return true;
        });
    }
    return sources;
}

// Any installed face that draws the character: fontconfig's choice, passing over faces that
// cannot be embedded.
std::shared_ptr<const TrueTypeFace> any_face_for(char32_t code)
{
    std::shared_ptr<const TrueTypeFace> found;
    if (!FcInit())
        return found;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, code);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    sorted_fonts(pattern, [&](FcPattern* font) {
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !has
            || !FcCharSetHasChar(has, code))
            return false;
        const std::optional<FaceSource> source = source_of(font);
        found = source ? TrueTypeFace::open(*source) : nullptr;
        if (found && !found->has(code))
            found = nullptr;
        return found != nullptr;
    });
    return found;
}

#else

std::vector<FaceSource> named_sources()
{
#if defined(Q_OS_WIN)
    // Arial Bold for Latin, Greek and Cyrillic, Segoe UI Bold for the rest of the alphabets,
    // Microsoft YaHei for Han and Kana, Malgun Gothic for Hangul, Arial Unicode where Office
    // installed it.
    const char* const files[] = { "arialbd.ttf", "segoeuib.ttf", "msyhbd.ttc", "msyh.ttc",
        "malgunbd.ttf", "malgun.ttf", "YuGothB.ttc", "ARIALUNI.TTF" };
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    folders.append(QStringLiteral("C:/Windows/Fonts"));
    std::vector<FaceSource> sources;
    for (const char* file : files) {
        for (const QString& folder : folders) {
            const QString path = folder + u'/' + QLatin1String(file);
            if (QFileInfo(path).isFile()) {
                sources.push_back({ path, 0 });
                break;
            }
        }
    }
    return sources;
#elif defined(Q_OS_MACOS)
    // Arial Bold for Latin, Greek and Cyrillic; Arial Unicode for Han, Kana and Hangul. PingFang,
    // Hiragino and Apple SD Gothic Neo are tried after it but are taken only where they carry
    // TrueType outlines.
    const char* const files[] = { "/System/Library/Fonts/Supplemental/Arial Bold.ttf",
        "/Library/Fonts/Arial Bold.ttf", "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
        "/Library/Fonts/Arial Unicode.ttf", "/System/Library/Fonts/PingFang.ttc",
        "/System/Library/Fonts/Hiragino Sans GB.ttc",
        "/System/Library/Fonts/AppleSDGothicNeo.ttc" };
    std::vector<FaceSource> sources;
    for (const char* file : files) {
        if (QFileInfo(QString::fromUtf8(file)).isFile())
            sources.push_back({ QString::fromUtf8(file), 0 });
    }
    return sources;
#else
    return {};
#endif
}

std::shared_ptr<const TrueTypeFace> any_face_for(char32_t)
{
    return nullptr;
}

#endif

} // namespace

CardFaces::CardFaces(const std::vector<FaceSource>& sources)
{
    for (const FaceSource& source : sources) {
        const bool taken = std::any_of(faces_.begin(), faces_.end(),
            [&](const auto& face) { return face->source() == source; });
        if (taken)
            continue;
        if (std::shared_ptr<const TrueTypeFace> face = TrueTypeFace::open(source))
            faces_.push_back(std::move(face));
    }
}

std::shared_ptr<const CardFaces> CardFaces::installed()
{
    static const std::shared_ptr<const CardFaces> faces = [] {
        auto found = std::make_shared<CardFaces>(installed_face_sources());
        // A script none of the named faces draws: whatever installed face has it.
        for (const char32_t probe : PROBES) {
            if (found->face_for(probe) >= 0)
                continue;
            if (std::shared_ptr<const TrueTypeFace> face = any_face_for(probe)) {
                const bool taken = std::any_of(found->faces_.begin(), found->faces_.end(),
                    [&](const auto& f) { return f->source() == face->source(); });
                if (!taken)
                    found->faces_.push_back(std::move(face));
            }
        }
        return std::shared_ptr<const CardFaces>(std::move(found));
    }();
    return faces;
}

int CardFaces::face_for(char32_t code) const
{
    for (size_t i = 0; i < faces_.size(); ++i) {
        if (faces_[i]->has(code))
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<FaceSource> installed_face_sources()
{
    return named_sources();
}

} // namespace tunelot

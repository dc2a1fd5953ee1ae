// Shaping through QTextLayout and turning the glyphs into outlines through QRawFont.
#include "cards/shaped_text.h"

#include "common/writing_systems.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>

namespace tunelot {

namespace {

// The layout works at this many pixels to the em; widths and outlines are scaled from it.
constexpr int SHAPE_PX = 100;

struct Laid
{
    QList<QGlyphRun> runs;
    double left = 0, width = 0, baseline = 0;
};

Laid lay_out(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setNumColumns(static_cast<int>(text.size()));
    layout.endLayout();
    Laid laid;
    if (!line.isValid())
        return laid;
    laid.runs = layout.glyphRuns();
    const QRectF natural = line.naturalTextRect();
    laid.left = natural.left();
    laid.width = line.naturalTextWidth();
    laid.baseline = line.y() + line.ascent();
    return laid;
}

} // namespace

bool needs_shaping(char32_t code)
{
    // Conjoining Hangul jamo build syllables; the precomposed syllables need nothing.
    if ((code >= 0x1100 && code <= 0x11FF) || (code >= 0xA960 && code <= 0xA97F)
        || (code >= 0xD7B0 && code <= 0xD7FF))
        return true;
    switch (QChar::script(code)) {
    // Scripts whose letters stand side by side, each in one form.
    case QChar::Script_Unknown:
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
    case QChar::Script_Ethiopic:
    case QChar::Script_Cherokee:
    case QChar::Script_CanadianAboriginal:
    case QChar::Script_Coptic:
    case QChar::Script_Glagolitic:
    case QChar::Script_Braille:
    case QChar::Script_Ogham:
    case QChar::Script_Runic:
        return false;
    default:
        return true;
    }
}

std::unique_ptr<TextShaper> TextShaper::create()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return std::unique_ptr<TextShaper>(new TextShaper);
}

TextShaper::TextShaper()
{
    // The card's own bold sans first; Qt's fallback finds the fonts of other scripts.
    font_.setFamilies({ QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
        QStringLiteral("DejaVu Sans") });
    font_.setStyleHint(QFont::SansSerif, QFont::ForceOutline);
    font_.setBold(true);
    font_.setPixelSize(SHAPE_PX);
    font_.setHintingPreference(QFont::PreferNoHinting);
}

const QFont& TextShaper::font_for(const QString& text)
{
    QString key;
    for (const uint code : text.toUcs4()) {
        const QFontDatabase::WritingSystem system = open_type_writing_system(QChar::script(code));
        if (system != QFontDatabase::Any && !key.contains(QChar(system)))
            key += QChar(system);
    }
    if (key.isEmpty())
        return font_;
    auto it = fonts_.constFind(key);
    if (it == fonts_.constEnd()) {
        QFont font = font_;
        QStringList families;
        for (const QChar system : key) {
            const QString family
                = bold_family_of(static_cast<QFontDatabase::WritingSystem>(system.unicode()));
            if (!family.isEmpty())
                families.append(family);
        }
        font.setFamilies(families + font_.families());
        it = fonts_.insert(key, font);
    }
    return *it;
}

bool TextShaper::can_draw(char32_t code)
{
    if (auto it = drawable_.constFind(code); it != drawable_.constEnd())
        return *it;
    // A mark is tried on a no-break space, which takes marks without a dotted circle.
    const QChar::Category category = QChar::category(code);
    const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
    const QString text = (mark ? QString(QChar(0xA0)) : QString()) + QString::fromUcs4(&code, 1);
    // Some font of the layout must hold the character itself. Where none does, Qt lays it out
    // in a stand-in engine that draws boxes: it claims every character but has no tables.
    bool drawn = true, held = false;
    for (const QGlyphRun& run : lay_out(text, font_for(text)).runs) {
        const QRawFont raw = run.rawFont();
        held = held
            || (raw.isValid() && !raw.fontTable("cmap").isEmpty() && raw.supportsCharacter(code));
        for (const quint32 glyph : run.glyphIndexes()) {
            // A colour emoji font has bitmaps, no outline: nothing would show on the card.
            drawn = drawn && glyph != 0
                && (mark || QChar::isSpace(code) || !raw.pathForGlyph(glyph).isEmpty());
        }
    }
    drawn = drawn && held;
    drawable_.insert(code, drawn);
    return drawn;
}

double TextShaper::width(const QString& text, double size)
{
    return lay_out(text, font_for(text)).width * size / SHAPE_PX;
}

std::vector<QString> TextShaper::cut(const QString& word, double size, double wrap_width)
{
    // Qt's own breaking anywhere between clusters: one layout however long the word.
    QTextLayout layout(word, font_for(word));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    const double wrap_px = wrap_width * SHAPE_PX / size;
    std::vector<QString> pieces;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrap_px);
        if (line.textLength() > 0)
            pieces.push_back(word.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return pieces;
}

QPainterPath TextShaper::outline(const QString& text, double size)
{
    const Laid laid = lay_out(text, font_for(text));
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QGlyphRun& run : laid.runs) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
    }
    const double k = size / SHAPE_PX;
    return QTransform(k, 0, 0, -k, -laid.left * k, laid.baseline * k).map(path);
}

TextShaper::Ink TextShaper::ink(const QString& text)
{
    // At one point to the em every extent is in em; outlines scale with the size.
    const QRectF box = outline(text, 1).boundingRect();
    if (box.isEmpty())
        return {};
    return { std::max(0.0, box.bottom()), std::max(0.0, -box.top()) };
}

} // namespace tunelot

// Fonts for texts in scripts that need their own family.
#include "guest/guest_fonts.h"

#include "guest/frame_composer.h"

#include <QFontDatabase>
#include <QHash>
#include <mutex>

namespace tunelot {

namespace {

// The same scripts as the cards' shaped titles need a family for.
QFontDatabase::WritingSystem open_type_system(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Syriac:
        return QFontDatabase::Syriac;
    case QChar::Script_Thaana:
        return QFontDatabase::Thaana;
    case QChar::Script_Devanagari:
        return QFontDatabase::Devanagari;
    case QChar::Script_Bengali:
        return QFontDatabase::Bengali;
    case QChar::Script_Gurmukhi:
        return QFontDatabase::Gurmukhi;
    case QChar::Script_Gujarati:
        return QFontDatabase::Gujarati;
    case QChar::Script_Oriya:
        return QFontDatabase::Oriya;
    case QChar::Script_Tamil:
        return QFontDatabase::Tamil;
    case QChar::Script_Telugu:
        return QFontDatabase::Telugu;
    case QChar::Script_Kannada:
        return QFontDatabase::Kannada;
    case QChar::Script_Malayalam:
        return QFontDatabase::Malayalam;
    case QChar::Script_Sinhala:
        return QFontDatabase::Sinhala;
    case QChar::Script_Khmer:
        return QFontDatabase::Khmer;
    case QChar::Script_Nko:
        return QFontDatabase::Nko;
    default:
        return QFontDatabase::Any;
    }
}

// The installed family of a writing system, a bold one where there is one; looked up once.
QString family_of(QFontDatabase::WritingSystem system)
{
    static std::mutex mutex;
    static QHash<int, QString> known;
    const std::lock_guard lock(mutex);
    if (auto it = known.constFind(system); it != known.constEnd())
        return *it;
    const QStringList families = QFontDatabase::families(system);
    QString chosen = families.isEmpty() ? QString() : families.front();
    for (const QString& family : families) {
        if (QFontDatabase::styles(family).contains(QLatin1String("Bold"))) {
            chosen = family;
            break;
        }
    }
    known.insert(system, chosen);
    return chosen;
}

} // namespace

QFont guest_text_font(int pixel_size, const QString& text)
{
    QFont font = guest_font(pixel_size);
    QStringList first;
    for (const QChar c : text) {
        if (c.unicode() < 0x0700 && !c.isSurrogate())
            continue; // Latin, Greek, Cyrillic, Hebrew, Arabic: Arial and Qt's fallback
        const QFontDatabase::WritingSystem system = open_type_system(c.script());
        if (system == QFontDatabase::Any)
            continue;
        const QString family = family_of(system);
        if (!family.isEmpty() && !first.contains(family))
            first << family;
    }
    if (!first.isEmpty())
        font.setFamilies(first + QStringList { QStringLiteral("Arial") });
    return font;
}

} // namespace tunelot

// The writing systems that need a font's own OpenType tables, and the families that set them.
#include "common/writing_systems.h"

#include <QHash>
#include <mutex>

namespace tunelot {

// Maps a character's script to the font database's writing system and picks one installed family
// to set that system in. The family comes from the font database on the first request for a system
// and from a table shared by all callers after that, with a lock around both.
QFontDatabase::WritingSystem open_type_writing_system(QChar::Script script)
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

QString bold_family_of(QFontDatabase::WritingSystem system)
{
    static std::mutex mutex;
    static QHash<int, QString> known;
    // Held through the database query too, so two threads asking for the same system do not both
    // look it up.
    const std::lock_guard lock(mutex);
    if (auto it = known.constFind(system); it != known.constEnd())
        return *it;
    const QStringList families = QFontDatabase::families(system);
    // The first family is the fallback; the loop replaces it with the first one that has a style
    // named exactly "Bold".
    QString chosen = families.isEmpty() ? QString() : families.front();
    for (const QString& family : families) {
        if (QFontDatabase::styles(family).contains(QLatin1String("Bold"))) {
            chosen = family;
            break;
        }
    }
    // An empty answer is kept as well, so a system without a family is also looked up once.
    known.insert(system, chosen);
    return chosen;
}

} // namespace tunelot

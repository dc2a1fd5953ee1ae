// Song titles in many scripts, for the layouts that must hold any of them: Latin with accents,
// Cyrillic, Greek, Chinese, Japanese, Korean, Arabic, Hebrew, Devanagari, Thai and Tamil, short
// and long.
#pragma once

#include <QString>
#include <QStringList>

namespace tunelot::testing {

inline QStringList world_titles()
{
    return {
        QStringLiteral("Dancing Queen"),
        QString::fromUtf8("Żółta łódź podwodna"),
        QString::fromUtf8("Катюша"),
        QString::fromUtf8("Ποτέ την Κυριακή"),
        QString::fromUtf8("月亮代表我的心"),
        QString::fromUtf8("上を向いて歩こう"),
        QString::fromUtf8("강남스타일"),
        QString::fromUtf8("أنا لحبيبي"),
        QString::fromUtf8("הבה נגילה"),
        QString::fromUtf8("तुझे देखा तो ये जाना सनम"),
        QString::fromUtf8("ลอยกระทง"),
        QString::fromUtf8("வாடி வாடி நாட்டுக்கட்டை"),
        QStringLiteral("Bohemian Rhapsody"),
        QString::fromUtf8("Подмосковные вечера (Moscow Nights), the long version with strings"),
        QString::fromUtf8("千と千尋の神隠し いつも何度でも"),
        QString::fromUtf8("عيونها — نسخة طويلة جدا من الأغنية الشهيرة"),
        QString::fromUtf8("ऐ मेरे वतन के लोगों ज़रा आँख में भर लो पानी"),
        QString::fromUtf8("Çok Güzel Bir Şarkı"),
        QStringLiteral("Supercalifragilisticexpialidocious"),
        QString::fromUtf8("สบายดี หลวงพระบาง"),
    };
}

} // namespace tunelot::testing

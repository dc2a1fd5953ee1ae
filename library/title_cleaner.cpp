#include "library/title_cleaner.h"

#include <QRegularExpression>

namespace tunelot {

namespace {

// White space is the Unicode White_Space set, the same set QString::trimmed() strips, written
// out so that the patterns and the trims agree on every character (PCRE's own \s adds U+180E).
#define TUNELOT_WS                                                                                 \
    "[\\t-\\r "                                                                                    \
    "\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]"

// One compiled copy per thread: the import cleans names on its walking thread.
QRegularExpression pattern(const char* text)
{
    // Unicode properties make \d any decimal digit (Nd); [A-Z] stays the 26 ASCII capitals,
    // since matching is case-sensitive.
    return QRegularExpression(
        QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& disc_code_first()
{
    thread_local const QRegularExpression re = pattern(
        "^\\d+[A-Z]{1,2}" TUNELOT_WS "*-" TUNELOT_WS "*\\d+(" TUNELOT_WS "*-" TUNELOT_WS "*)?");
    return re;
}

const QRegularExpression& disc_code_second()
{
    thread_local const QRegularExpression re = pattern(
        "^\\d+" TUNELOT_WS "*-" TUNELOT_WS "*\\d+[A-Z]{1,2}(" TUNELOT_WS "*-" TUNELOT_WS "*)?");
    return re;
}

const QRegularExpression& track_number()
{
    thread_local const QRegularExpression re = pattern("^\\d+(?:" TUNELOT_WS "|[.-])+");
    return re;
}

const QRegularExpression& bracketed()
{
    thread_local const QRegularExpression re = pattern("\\[.*?\\]|\\(.*?\\)");
    return re;
}

#undef TUNELOT_WS

// The name without its last extension; a name made of dots up to its last dot (".bashrc",
// "..mp3") has none.
QString without_extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return name;
    for (qsizetype i = 0; i < dot; ++i) {
        if (name[i] != u'.')
            return name.left(dot);
    }
    return name;
}

// Removes the match of an anchored pattern, if any.
void remove_leading(QString& text, const QRegularExpression& re)
{
    const QRegularExpressionMatch m = re.match(text);
    if (m.hasMatch())
        text.remove(0, m.capturedLength(0));
}

} // namespace

QString clean_filename(const QString& name)
{
    QString text = without_extension(name).trimmed();
    remove_leading(text, disc_code_first());
    remove_leading(text, disc_code_second());
    remove_leading(text, track_number());
    const qsizetype separator = text.indexOf(QStringLiteral(" - "));
    if (separator >= 0)
        text = text.mid(separator + 3);
    text.remove(bracketed());
    text.replace(u'_', u' ');
    return text.trimmed();
}

} // namespace tunelot

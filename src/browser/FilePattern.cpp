/*
 * Sorts the wildcards by cost when the pattern is set, so that matching a name stays cheap. The
 * constructor turns each one into a match-all flag, a plain ending or part of a single regular
 * expression, and matches() tries them in that order.
 */
#include "browser/FilePattern.h"

#include <QStringList>

namespace {

bool hasWildcard(QStringView text)
{
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
}

// fileName ends with ending, letter case ignored. ASCII is compared as ASCII; any other
// character goes to Qt's Unicode case folding.
bool endsWithIgnoringCase(QStringView fileName, QStringView ending)
{
    if (fileName.size() < ending.size())
        return false;
    const QStringView tail = fileName.last(ending.size());
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const char16_t a = tail[i].unicode();
        const char16_t b = ending[i].unicode();
        // From the first character beyond ASCII, the whole tail is compared again by Qt, not just
        // the rest.
        if (a >= 0x80 || b >= 0x80)
            return tail.compare(ending, Qt::CaseInsensitive) == 0;
        if (lower(a) != lower(b))
            return false;
    }
    return true;
}

} // namespace

FilePattern::FilePattern(const QString &pattern)
    : m_text(pattern)
{
    QStringList alternatives;
    for (const QString &part : pattern.split(u';', Qt::SkipEmptyParts)) {
        const QString wildcard = part.trimmed();
        if (wildcard.isEmpty())
            continue;
        // "*.mp3" is stored as the ending ".mp3", while "*.mp?" has a second wildcard and goes to
        // the expression.
        if (wildcard == u'*')
            m_matchesAll = true;
        else if (wildcard.startsWith(u'*') && !hasWildcard(QStringView(wildcard).mid(1)))
            m_endings << wildcard.mid(1);
        else
            alternatives << QRegularExpression::wildcardToRegularExpression(wildcard);
    }
    // Reached with nothing stored for "" or " ; ", which then match every name.
    if (alternatives.isEmpty() && m_endings.isEmpty())
        m_matchesAll = true;
    if (!alternatives.isEmpty()) {
        // Each converted wildcard carries its own anchors, so joining them with "|" still requires
        // a whole-name match.
        m_expression.setPattern(alternatives.join(u'|'));
        m_expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
        m_expression.optimize();
    }
}

bool FilePattern::matches(const QString &fileName) const
{
    if (m_matchesAll)
        return true;
    for (const QString &ending : m_endings) {
        if (endsWithIgnoringCase(fileName, ending))
            return true;
    }
    // An empty expression would match any name, so with endings alone it must not be consulted.
    return !m_expression.pattern().isEmpty() && m_expression.match(fileName).hasMatch();
}

#include "browser/FilePattern.h"

#include <QStringList>

namespace {

bool hasWildcard(QStringView text)
{
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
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
        if (wildcard == u'*')
            m_matchesAll = true;
        else if (wildcard.startsWith(u'*') && !hasWildcard(QStringView(wildcard).mid(1)))
            m_endings << wildcard.mid(1);
        else
            alternatives << QRegularExpression::wildcardToRegularExpression(wildcard);
    }
    if (alternatives.isEmpty() && m_endings.isEmpty())
        m_matchesAll = true;
    if (!alternatives.isEmpty()) {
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
        if (fileName.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return !m_expression.pattern().isEmpty() && m_expression.match(fileName).hasMatch();
}

#include "browser/FilePattern.h"

#include <QStringList>

FilePattern::FilePattern(const QString &pattern)
    : m_text(pattern)
{
    QStringList alternatives;
    for (const QString &wildcard : pattern.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = wildcard.trimmed();
        if (!trimmed.isEmpty())
            alternatives << QRegularExpression::wildcardToRegularExpression(trimmed);
    }
    if (alternatives.isEmpty())
        alternatives << QStringLiteral(".*");
    m_expression.setPattern(alternatives.join(u'|'));
    m_expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    m_expression.optimize();
}

bool FilePattern::matches(const QString &fileName) const
{
    return m_expression.match(fileName).hasMatch();
}

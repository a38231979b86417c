#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// A file list's name pattern: wildcards ('*', '?') separated by semicolons, such as
// "*.mp3;*.wma"; a name matches when it matches any of them, letter case ignored. The empty
// pattern and "*" match every name.
class FilePattern
{
public:
    explicit FilePattern(const QString &pattern = QStringLiteral("*"));

    QString text() const { return m_text; }
    bool matches(const QString &fileName) const;

private:
    QString m_text;
    bool m_matchesAll = false;
    // "*.mp3" and the like are tested as endings: a directory of 20,000 names is listed
    // several times faster than through a regular expression.
    QStringList m_endings;
    QRegularExpression m_expression;   // the other wildcards, as one alternation
};

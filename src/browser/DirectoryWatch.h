#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when the entries of one directory change (made, removed, renamed), at most once per
// 100 ms: a copy of 500 songs is a few reads of the directory, not 500. A list follows the
// directory it shows with one of these and reads it again on changed().
class DirectoryWatch : public QObject
{
    Q_OBJECT
public:
    explicit DirectoryWatch(QObject *parent = nullptr);

    // Watches `path` from now on, instead of the directory before. The caller has just read
    // it, so a change still waiting to be told of is dropped.
    void follow(const QString &path);

signals:
    void changed();

private:
    QFileSystemWatcher m_watcher; // the directory, while it can be watched
    QTimer m_delay;               // one changed() for a burst of changes
};

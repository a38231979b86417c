#include "browser/DirectoryWatch.h"

#include "convert/FileNames.h"

#include <QFile>

DirectoryWatch::DirectoryWatch(QObject *parent)
    : QObject(parent)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(100);
    connect(&m_delay, &QTimer::timeout, this, &DirectoryWatch::changed);
    // Not restarted by every change: a long copy is still shown a few times a second.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_delay.isActive())
            m_delay.start();
    });
}

void DirectoryWatch::follow(const QString &path)
{
    m_delay.stop(); // what it would tell of has just been read
    const QStringList watched = m_watcher.directories();
    if (watched == QStringList{path})
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    // The watcher opens paths by Qt's encoding, which cannot give back a name that is not
    // UTF-8: such a directory is listed but not followed, rather than another one followed.
    if (QFile::encodeName(path) == encodeFileName(path))
        m_watcher.addPath(path);
}

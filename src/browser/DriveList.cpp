/*
 * Keeps one combo entry per volume, with the caption as text and the root path as item data, so
 * lookups go by path.
 */
#include "browser/DriveList.h"

#include <QDir>
#include <QSignalBlocker>

DriveList::DriveList(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    const QString current = volumeRootOf(QDir::currentPath());
    setVolumes(songVolumes(mountedVolumes(), current));
    {
        const QSignalBlocker quiet(this);
        setCurrentIndex(findData(current));
    }
    // Blocked signals keep the initial selection silent; index -1 means no entry and has no path
    // to report.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            emit driveChanged(itemData(index).toString());
    });
}

QString DriveList::drive() const
{
    return currentData().toString();
}

bool DriveList::setDrive(const QString &rootPath)
{
    const int index = findData(rootPath);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

void DriveList::setVolumes(const QList<DriveVolume> &volumes)
{
    const QSignalBlocker quiet(this);
    // Read before clear() empties the selection; if the path is missing afterwards, the first
    // entry is shown, silently.
    const QString shown = drive();
    clear();
    for (const DriveVolume &volume : volumes)
        addItem(driveCaption(volume), volume.rootPath);
    setCurrentIndex(std::max(0, findData(shown)));
}

void DriveList::refresh()
{
    setVolumes(songVolumes(mountedVolumes(), drive()));
}

void DriveList::showPopup()
{
    refresh();
    QComboBox::showPopup();
}

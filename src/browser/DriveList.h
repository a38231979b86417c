#pragma once

#include "browser/DriveVolumes.h"

#include <QComboBox>

// Drop-down list of the mounted volumes (see songVolumes()), each shown by its root path and
// label. It starts on the volume holding the process's current directory.
class DriveList : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);

    // Root path of the drive on show ("/", "/media/usb").
    QString drive() const;
    // Shows the drive with this root path if it is listed; driveChanged follows when that
    // changes the drive on show. False when no such drive is listed.
    bool setDrive(const QString &rootPath);

    // Replaces the entries, keeping the drive on show. Never raises driveChanged.
    void setVolumes(const QList<DriveVolume> &volumes);
    // Reads the mounted volumes again; the drive on show stays listed even if it has gone.
    void refresh();

signals:
    // The user (or setDrive) picked another drive.
    void driveChanged(const QString &rootPath);

protected:
    // Volumes come and go (a stick plugged in): the list is read again each time it opens.
    void showPopup() override;
};

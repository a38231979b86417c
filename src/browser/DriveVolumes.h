#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A mounted volume as the drive list shows it: on Linux a "drive" is a mounted file system,
// named by the directory it is mounted on.
struct DriveVolume {
    QString rootPath;            // "/", "/media/usb"
    QByteArray fileSystemType;   // "ext4", "vfat", "tmpfs"
    QString label;               // volume label, empty when it has none
};

// Every mounted volume, as the system reports it now.
QList<DriveVolume> mountedVolumes();

// The root path of the volume holding `path` (the current directory, say).
QString volumeRootOf(const QString &path);

// The volumes worth browsing for songs: the root file system first, then the other volumes
// that hold data (disks, partitions, removable media, network shares) in order of their root
// paths; kernel and memory file systems (proc, sysfs, tmpfs, cgroup, overlay layers, snap
// images...) are left out. The volume `currentRoot` is always kept, whatever its type, so the
// list can show where the program is.
QList<DriveVolume> songVolumes(const QList<DriveVolume> &mounted, const QString &currentRoot);

// "/" or "/media/usb [STICK]".
QString driveCaption(const DriveVolume &volume);

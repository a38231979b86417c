/*
 * Turns the mount table into the list of places to browse. mountedVolumes() reads the table,
 * songVolumes() reduces it to one entry per path, filters and sorts it, and driveCaption() words
 * an entry. songVolumes() works from its arguments alone, so its result does not depend on what is
 * mounted at the time.
 */
#include "browser/DriveVolumes.h"

#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {

bool isPseudoFileSystem(const QByteArray &type)
{
    // Types are compared whole: "fuse.portal" is dropped, but another "fuse." type not listed here
    // passes, as does an empty type.
    static const QSet<QByteArray> pseudo = {
        "autofs", "binfmt_misc", "bpf", "cgroup", "cgroup2", "configfs", "debugfs", "devpts",
        "devtmpfs", "efivarfs", "fusectl", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
        "hugetlbfs", "mqueue", "nsfs", "nfsd", "overlay", "proc", "pstore", "ramfs",
        "rpc_pipefs", "securityfs", "selinuxfs", "squashfs", "sysfs", "tmpfs", "tracefs",
        "binder", "rootfs", "none",
    };
    return pseudo.contains(type);
}

bool isUnderSystemTree(const QString &rootPath)
{
    for (const char *tree : {"/proc", "/sys", "/dev"}) {
        const QLatin1StringView prefix(tree);
        // The added slash keeps the match to whole path components: "/dev/shm" is under "/dev",
        // "/device" is not.
        if (rootPath == prefix || rootPath.startsWith(prefix + u'/'))
            return true;
    }
    return false;
}

} // namespace

QList<DriveVolume> mountedVolumes()
{
    QList<DriveVolume> volumes;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        // A container may mount single files (/etc/hosts); only directories can be browsed.
        if (!storage.isValid() || !storage.isReady() || !QFileInfo(storage.rootPath()).isDir())
            continue;
        volumes.append({storage.rootPath(), storage.fileSystemType(), storage.name()});
    }
    return volumes;
}

QString volumeRootOf(const QString &path)
{
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.rootPath() : QStringLiteral("/");
}

QList<DriveVolume> songVolumes(const QList<DriveVolume> &mounted, const QString &currentRoot)
{
    // A path mounted over more than once shows what was mounted last: that is what it holds.
    QList<DriveVolume> visible;
    // Duplicates go before the type filter: with ext4 and then tmpfs mounted on "/mnt", only the
    // tmpfs remains and is filtered out, so the covered ext4 does not reappear.
    QSet<QString> seen;
    for (auto it = mounted.crbegin(); it != mounted.crend(); ++it) {
        if (!seen.contains(it->rootPath)) {
            seen.insert(it->rootPath);
            visible.append(*it);
        }
    }
    // The root and the current volume are listed even if the mount table lacks them.
    for (const QString &always : {QStringLiteral("/"), currentRoot}) {
        // Recording the path also stops "/" from being added twice when currentRoot is "/".
        if (!always.isEmpty() && !seen.contains(always)) {
            seen.insert(always);
            visible.append({always, QByteArray(), QString()});
        }
    }

    QList<DriveVolume> kept;
    for (const DriveVolume &volume : visible) {
        // These two skip the filter, so a root of type overlay is still listed.
        if (volume.rootPath == u'/' || volume.rootPath == currentRoot
            || (!isPseudoFileSystem(volume.fileSystemType) && !isUnderSystemTree(volume.rootPath)))
            kept.append(volume);
    }
    std::sort(kept.begin(), kept.end(), [](const DriveVolume &a, const DriveVolume &b) {
        const bool aRoot = a.rootPath == u'/', bRoot = b.rootPath == u'/';
        return aRoot != bRoot ? aRoot : a.rootPath < b.rootPath;
    });
    return kept;
}

QString driveCaption(const DriveVolume &volume)
{
    // Both arguments are filled in by one call, so a "%2" inside the path is left as it is.
    return volume.label.isEmpty() ? volume.rootPath
                                  : QStringLiteral("%1 [%2]").arg(volume.rootPath, volume.label);
}

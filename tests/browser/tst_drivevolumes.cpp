/*
 * Checks which mounted volumes songVolumes() offers for browsing, in what order, and how
 * driveCaption() labels them. Each row hands in a made-up mount table and a current root, so the
 * results do not depend on the machine the test runs on. The returned volumes are flattened into
 * one string, which lets a single comparison cover choice, order and file system type.
 */
#include "browser/DriveVolumes.h"

#include <QTest>

class TestDriveVolumes : public QObject
{
    Q_OBJECT
private slots:
    void songVolumesKeepDataVolumes_data();
    void songVolumesKeepDataVolumes();
    void caption();
};

using Volumes = QList<DriveVolume>;
// Lets a list of volumes be stored in a test data column.
Q_DECLARE_METATYPE(DriveVolume)

namespace {

// Writes each volume as "root:type" with blanks between, for example "/:ext4 /data:xfs". A volume
// without a type keeps its colon, as in "/work:".
QString roots(const Volumes &volumes)
{
    QStringList paths;
    for (const DriveVolume &volume : volumes)
        paths << volume.rootPath + u':' + QString::fromLatin1(volume.fileSystemType);
    return paths.join(u' ');
}

// A container's mount table: overlay root, kernel and memory file systems, a bind-mounted
// work directory and a stick.
const Volumes container = {
    {"/", "overlay", ""},
    {"/proc", "proc", ""},
    {"/dev", "tmpfs", ""},
    {"/dev/pts", "devpts", ""},
    {"/sys", "sysfs", ""},
    {"/sys/fs/cgroup", "cgroup2", ""},
    {"/dev/mqueue", "mqueue", ""},
    {"/work", "ext4", ""},
    {"/dev/shm", "tmpfs", ""},
    {"/media/usb", "vfat", "STICK"},
    {"/run/user/1000", "tmpfs", ""},
    {"/snap/core/123", "squashfs", ""},
    {"/run/media/anna/CD", "iso9660", "AUDIO_CD"},
    {"/proc/sys/fs/binfmt_misc", "binfmt_misc", ""},
    {"/var/lib/docker/overlay2/ab/merged", "overlay", ""},
    {"/mnt/nas", "nfs4", ""},
    {"/boot/efi", "vfat", ""},
};

} // namespace

void TestDriveVolumes::songVolumesKeepDataVolumes_data()
{
    QTest::addColumn<Volumes>("mounted");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");

    // Six of the 17 mounts remain, sorted by path. The overlay at the root is kept while the one
    // under /var/lib/docker is not, so the type alone does not decide.
    const QString dataVolumes = "/:overlay /boot/efi:vfat /media/usb:vfat /mnt/nas:nfs4 "
                                "/run/media/anna/CD:iso9660 /work:ext4";
    QTest::newRow("container, current on root") << container << "/" << dataVolumes;
    QTest::newRow("current on a data volume") << container << "/work" << dataVolumes;
    // tmpfs is otherwise left out; being the current volume is enough to be listed, in its sorted
    // place.
    QTest::newRow("current on tmpfs: still listed")
            << container << "/run/user/1000"
            << "/:overlay /boot/efi:vfat /media/usb:vfat /mnt/nas:nfs4 "
               "/run/media/anna/CD:iso9660 /run/user/1000:tmpfs /work:ext4";
    QTest::newRow("root listed first whatever the mount order")
            << Volumes{{"/home", "ext4", ""}, {"/data", "xfs", ""}, {"/", "ext4", ""}} << "/home"
            << "/:ext4 /data:xfs /home:ext4";
    // /mnt/x ends as tmpfs and drops out, while /mnt/y ends as ext4 and stays, listed once.
    QTest::newRow("mounted over: the last mount counts")
            << Volumes{{"/", "ext4", ""}, {"/mnt/x", "ext4", ""}, {"/mnt/x", "tmpfs", ""},
                       {"/mnt/y", "tmpfs", ""}, {"/mnt/y", "ext4", ""}}
            << "/" << "/:ext4 /mnt/y:ext4";
    // Root and current are added even when the table does not hold them, with an empty type.
    QTest::newRow("empty table: root and current still there")
            << Volumes{} << "/work" << "/: /work:";
    QTest::newRow("current volume vanished from the table")
            << Volumes{{"/", "ext4", ""}} << "/media/gone" << "/:ext4 /media/gone:";
}

void TestDriveVolumes::songVolumesKeepDataVolumes()
{
    QFETCH(Volumes, mounted);
    QFETCH(QString, current);
    QTEST(roots(songVolumes(mounted, current)), "expected");
}

void TestDriveVolumes::caption()
{
    // Without a label the caption is the bare path, with no empty brackets.
    QCOMPARE(driveCaption({"/", "ext4", ""}), QStringLiteral("/"));
    QCOMPARE(driveCaption({"/media/usb", "vfat", "STICK"}), QStringLiteral("/media/usb [STICK]"));
}

QTEST_GUILESS_MAIN(TestDriveVolumes)
#include "tst_drivevolumes.moc"

#include "browser/SongBrowser.h"

#include "browser/DirectoryList.h"
#include "browser/DriveList.h"
#include "browser/FileList.h"
#include "browser/Id3v1Tag.h"
#include "ui/Frame.h"

#include <QLineEdit>

SongBrowser::SongBrowser(int line, Id3v1Tag &tag, QWidget *form)
    : QObject(form)
    , m_line(line)
    , m_tag(tag)
{
    const QString n = QString::number(line);
    m_drive = new DriveList(form);
    m_drive->setObjectName(QStringLiteral("Drive") + n);
    m_directory = new DirectoryList(form);
    m_directory->setObjectName(QStringLiteral("Dir") + n);
    m_files = new FileList(form);
    m_files->setObjectName(QStringLiteral("File") + n);
    if (m_files->path() != m_directory->path())   // the current directory was unreadable
        m_files->setPath(m_directory->path());

    m_frame = new Frame(QStringLiteral("ID3-Info Player") + n, form);
    m_frame->setObjectName(QStringLiteral("Line%1Info").arg(line));
    m_artist = makeTagBox(QStringLiteral("Artist") + n);
    m_title = makeTagBox(QStringLiteral("Title") + n);
    m_album = makeTagBox(QStringLiteral("Album") + n);
    m_year = makeTagBox(QStringLiteral("Year") + n);
    m_comment = makeTagBox(QStringLiteral("Comment") + n);

    connect(m_drive, &DriveList::driveChanged, this, &SongBrowser::onDriveChanged);
    connect(m_directory, &DirectoryList::pathChanged, this, &SongBrowser::onDirectoryChanged);
    connect(m_files, &FileList::fileClicked, this, &SongBrowser::onFileClicked);
    connect(m_files, &FileList::fileActivated, this, &SongBrowser::onFileActivated);
}

QString SongBrowser::composePath(const QString &directory, const QString &fileName)
{
    return directory + u'/' + fileName;
}

void SongBrowser::onDriveChanged(const QString &rootPath)
{
    // A drive that has gone or cannot be read is ignored: the directory list keeps its
    // directory while the drive list shows the pick.
    m_directory->setPath(rootPath);
}

void SongBrowser::onDirectoryChanged(const QString &path)
{
    // If the directory went away in between, the file list keeps what it showed.
    m_files->setPath(path);
}

void SongBrowser::onFileClicked(const QString &fileName)
{
    // The file list's own directory: it is the one its names were read from.
    ReadId3v1Tag(composePath(m_files->path(), fileName), m_tag);
    const auto show = [](QLineEdit *box, const QString &field) {
        box->setText(id3v1ShownText(field));
        // Keep the start in view: a field padded to 30 is wider than its box.
        box->setCursorPosition(0);
    };
    show(m_artist, m_tag.artist);
    show(m_title, m_tag.title);
    show(m_album, m_tag.album);
    show(m_year, m_tag.year);
    show(m_comment, m_tag.comment);
}

void SongBrowser::onFileActivated(const QString &fileName)
{
    emit loadRequested(composePath(m_files->path(), fileName));
}

QLineEdit *SongBrowser::makeTagBox(const QString &name)
{
    auto *box = new QLineEdit(m_frame);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

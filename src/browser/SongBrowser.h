#pragma once

#include <QObject>
#include <QString>

class DirectoryList;
class DriveList;
class FileList;
class QGroupBox;
class QLineEdit;
class QWidget;
struct Id3v1Tag;

// One line's song browser: drive, directory and file list and the tag frame, wired together.
// It never talks to the line's player: a double click only asks for the song to be loaded, so
// browsing leaves the song that is playing alone.
class SongBrowser : public QObject
{
    Q_OBJECT
public:
    // Creates line `line`'s (1 or 2) drive list `Drive<n>`, directory list `Dir<n>`, file list
    // `File<n>` and tag frame `Line<n>Info` ("ID3-Info Player<n>") with its read-only boxes
    // `Artist<n>`, `Title<n>`, `Album<n>`, `Year<n>`, `Comment<n>`. The lists and the frame are
    // children of `form`, which also owns this object. `tag` is the window's one shared record
    // and must outlive this object. All lists start on the current drive and directory.
    SongBrowser(int line, Id3v1Tag &tag, QWidget *form);

    int line() const { return m_line; }
    DriveList *driveList() const { return m_drive; }
    DirectoryList *directoryList() const { return m_directory; }
    FileList *fileList() const { return m_files; }
    QGroupBox *tagFrame() const { return m_frame; }
    QLineEdit *artistBox() const { return m_artist; }
    QLineEdit *titleBox() const { return m_title; }
    QLineEdit *albumBox() const { return m_album; }
    QLineEdit *yearBox() const { return m_year; }
    QLineEdit *commentBox() const { return m_comment; }

    // The song's full path: the directory, one "/", the name. In "/" this gives "//name",
    // which opens like "/name".
    static QString composePath(const QString &directory, const QString &fileName);

signals:
    // A double click (or Enter) on a song: the line should load this file.
    void loadRequested(const QString &path);

private:
    void onDriveChanged(const QString &rootPath);
    void onDirectoryChanged(const QString &path);
    void onFileClicked(const QString &fileName);
    void onFileActivated(const QString &fileName);
    QLineEdit *makeTagBox(const QString &name);

    const int m_line;
    Id3v1Tag &m_tag;   // the window's, shared by both lines
    // Not owned: children of the form (the boxes of the frame).
    DriveList *m_drive;
    DirectoryList *m_directory;
    FileList *m_files;
    QGroupBox *m_frame;
    QLineEdit *m_artist;
    QLineEdit *m_title;
    QLineEdit *m_album;
    QLineEdit *m_year;
    QLineEdit *m_comment;
};

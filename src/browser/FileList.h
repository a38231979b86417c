#pragma once

#include "browser/DirectoryWatch.h"
#include "browser/FilePattern.h"

#include <QListWidget>

// The names (without directory) of the files in one directory that match a pattern, sorted
// with letter case ignored; one entry can be selected. Starts on the process's current
// directory with the pattern "*.mp3;*.wma".
//
// The list follows its directory: files copied in, removed or renamed there appear and vanish
// by themselves, shortly after. The selected entry stays selected while its file is there;
// when it goes, no entry is selected. Following never raises fileClicked or fileActivated, so
// it shows no tag and loads nothing.
class FileList : public QListWidget
{
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Lists the matching files of `path` and follows it from now on. When it cannot be read
    // (gone, no permission, not a directory) the list keeps its entries, path and the
    // directory it follows, and the result is false.
    bool setPath(const QString &path);

    QString pattern() const { return m_pattern.text(); }
    // "*.mp3;*.wma": wildcards separated by semicolons, letter case ignored. Lists again.
    void setPattern(const QString &pattern);

    // The selected entry's name; empty when none is selected. Names are as FileNames.h
    // decodes them; an entry shows displayFileName() of its name.
    QString fileName() const;
    // The name an entry stands for.
    static QString nameOf(const QListWidgetItem *item);

signals:
    // A click on an entry, or the user moving the selection with the keyboard.
    void fileClicked(const QString &fileName);
    // A double click on an entry, or Enter; comes after a fileClicked for the same entry.
    void fileActivated(const QString &fileName);
    // The list has read its directory again after a change there, whether or not what it
    // shows changed. When the directory could not be read (it has gone), the list is as it was.
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Set only where the name is not what the entry shows (a name that is not UTF-8).
    static constexpr int NameRole = Qt::UserRole;
    // Makes `item` stand for `name`.
    static void carryName(QListWidgetItem *item, const QString &name);
    void refresh();

    QString m_path;
    FilePattern m_pattern;
    DirectoryWatch m_watch;         // m_path, while it can be watched
};

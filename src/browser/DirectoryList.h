#pragma once

#include "browser/DirectoryWatch.h"

#include <QIcon>
#include <QTreeWidget>

// The classic directory list: the path from the root down to the current directory, one
// entry per ancestor (open folders), then the current directory's subdirectories (closed
// folders), each indented by its depth. Opening an entry (double click, Enter) makes it the
// current directory. Hidden directories are not listed.
//
// The list follows the current directory: subdirectories made, removed or renamed there
// appear and vanish by themselves, shortly after, without changing the current directory.
class DirectoryList : public QTreeWidget
{
    Q_OBJECT
public:
    // Each entry's full path.
    static constexpr int PathRole = Qt::UserRole;

    // Starts on the process's current directory.
    explicit DirectoryList(QWidget *parent = nullptr);

    // The current directory, absolute, without a trailing separator except for "/".
    QString path() const { return m_path; }
    // Lists `path` and makes it the current directory, then raises pathChanged. When it
    // cannot be read (gone, no permission, not a directory) nothing changes and the result
    // is false.
    bool setPath(const QString &path);

signals:
    void pathChanged(const QString &path);
    // The list has read the current directory's subdirectories again after a change there,
    // whether or not what it shows changed.
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Nothing opens or closes in place, so no expand arrows: indentation alone shows depth.
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}

private:
    void openItem(QTreeWidgetItem *item);
    QTreeWidgetItem *subdirectoryItem(const QString &name) const;
    void refresh();

    QString m_path;
    QTreeWidgetItem *m_here = nullptr;   // m_path's entry; the tree owns it
    DirectoryWatch m_watch;              // m_path, while it can be watched
    QIcon m_openIcon;
    QIcon m_closedIcon;
};

#include "browser/DirectoryList.h"

#include "browser/DirectoryScan.h"
#include "browser/FolderIcons.h"
#include "convert/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSet>

namespace {

QString childPath(const QString &directory, const QString &name)
{
    return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

} // namespace

DirectoryList::DirectoryList(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(10);
    m_openIcon = folderIcon(true);
    m_closedIcon = folderIcon(false);
    // Not `activated`: with a single-click style that would open on every click.
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { openItem(item); });
    connect(&m_watch, &DirectoryWatch::changed, this, &DirectoryList::refresh);
    // An unreadable current directory: start on the nearest ancestor that can be listed.
    for (QDir start = QDir::current(); !setPath(start.absolutePath());) {
        if (!start.cdUp())
            break;
    }
}

bool DirectoryList::setPath(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const std::optional<QStringList> subdirectories =
            scanDirectory(absolute, EntryKind::Directories);
    if (!subdirectories)
        return false;

    m_path = absolute;
    clear();
    const QIcon &open = m_openIcon;

    auto *current = new QTreeWidgetItem(this, {QStringLiteral("/")});
    current->setIcon(0, open);
    current->setData(0, PathRole, QStringLiteral("/"));
    QString at = QStringLiteral("/");
    for (const QString &part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        at = childPath(at, part);
        current = new QTreeWidgetItem(current, {displayFileName(part)});
        current->setIcon(0, open);
        current->setData(0, PathRole, at);
    }
    QList<QTreeWidgetItem *> children;
    children.reserve(subdirectories->size());
    for (const QString &name : *subdirectories)
        children.append(subdirectoryItem(name));
    current->addChildren(children);
    m_here = current;
    m_watch.follow(m_path);

    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
    emit pathChanged(m_path);
    return true;
}

QTreeWidgetItem *DirectoryList::subdirectoryItem(const QString &name) const
{
    auto *child = new QTreeWidgetItem({displayFileName(name)});
    child->setIcon(0, m_closedIcon);
    child->setData(0, PathRole, childPath(m_path, name));
    return child;
}

void DirectoryList::refresh()
{
    // Only the subdirectories change: the current directory stays, and is not opened again
    // (which would list its files again and lose the file list's selection).
    const std::optional<QStringList> subdirectories =
            scanDirectory(m_path, EntryKind::Directories);
    if (!subdirectories || !m_here) {   // gone: keep what it showed, as setPath does
        emit refreshed();
        return;
    }
    QSet<QString> present;
    for (const QString &name : *subdirectories)
        present.insert(childPath(m_path, name));
    const auto stays = [&](const QTreeWidgetItem *child) {
        return present.contains(child->data(0, PathRole).toString());
    };
    QTreeWidgetItem *current = currentItem();
    if (current && current->parent() == m_here && !stays(current))
        setCurrentItem(m_here);   // where the keys were when the directory was opened
    for (int i = m_here->childCount() - 1; i >= 0; --i) {
        if (!stays(m_here->child(i)))
            delete m_here->takeChild(i);
    }
    // Both lists are in the same order, so the kept entries come in it as they are.
    for (int at = 0; at < subdirectories->size(); ++at) {
        const QString &name = subdirectories->at(at);
        if (at < m_here->childCount()
            && m_here->child(at)->data(0, PathRole).toString() == childPath(m_path, name))
            continue;
        m_here->insertChild(at, subdirectoryItem(name));
    }
    emit refreshed();
}

void DirectoryList::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        openItem(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void DirectoryList::openItem(QTreeWidgetItem *item)
{
    // A directory that has gone or may not be read is ignored: the list keeps what it showed.
    setPath(item->data(0, PathRole).toString());
}

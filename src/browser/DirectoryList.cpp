#include "browser/DirectoryList.h"

#include "browser/DirectoryScan.h"
#include "browser/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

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
    // Looked up once: the icon theme lookup costs milliseconds, every directory change.
    m_openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    m_closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // Not `activated`: with a single-click style that would open on every click.
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { openItem(item); });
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
    const QIcon &closed = m_closedIcon;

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
    for (const QString &name : *subdirectories) {
        auto *child = new QTreeWidgetItem({displayFileName(name)});
        child->setIcon(0, closed);
        child->setData(0, PathRole, childPath(absolute, name));
        children.append(child);
    }
    current->addChildren(children);

    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
    emit pathChanged(m_path);
    return true;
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

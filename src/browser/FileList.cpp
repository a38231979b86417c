#include "browser/FileList.h"

#include "browser/DirectoryScan.h"
#include "browser/FileNames.h"

#include <QDir>
#include <QKeyEvent>

FileList::FileList(QWidget *parent)
    : QListWidget(parent)
    , m_pattern(QStringLiteral("*.mp3;*.wma"))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // Mouse signals rather than `activated`, which a single-click style raises on a click.
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { emit fileClicked(nameOf(item)); });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { emit fileActivated(nameOf(item)); });
    setPath(QDir::currentPath());
}

bool FileList::setPath(const QString &path)
{
    const std::optional<QStringList> names = scanDirectory(path, EntryKind::Files, m_pattern);
    if (!names)
        return false;
    m_path = path;
    clear();
    for (const QString &name : *names) {
        auto *item = new QListWidgetItem(displayFileName(name), this);
        item->setData(NameRole, name);
    }
    return true;
}

void FileList::setPattern(const QString &pattern)
{
    m_pattern = FilePattern(pattern);
    setPath(m_path);
}

QString FileList::fileName() const
{
    const QListWidgetItem *item = currentItem();
    return item && item->isSelected() ? nameOf(item) : QString();
}

QString FileList::nameOf(const QListWidgetItem *item)
{
    return item->data(NameRole).toString();
}

void FileList::keyPressEvent(QKeyEvent *event)
{
    QListWidgetItem *before = currentItem();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && before) {
        // As with the mouse, the tag is on show before the song is loaded.
        setCurrentItem(before);
        emit fileClicked(nameOf(before));
        emit fileActivated(nameOf(before));
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
    QListWidgetItem *after = currentItem();
    if (after && after != before)
        emit fileClicked(nameOf(after));
}

#include "browser/FileList.h"

#include "browser/DirectoryScan.h"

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
            [this](QListWidgetItem *item) { emit fileClicked(item->text()); });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { emit fileActivated(item->text()); });
    setPath(QDir::currentPath());
}

bool FileList::setPath(const QString &path)
{
    const std::optional<QStringList> names = scanDirectory(path, EntryKind::Files, m_pattern);
    if (!names)
        return false;
    m_path = path;
    clear();
    addItems(*names);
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
    return item && item->isSelected() ? item->text() : QString();
}

void FileList::keyPressEvent(QKeyEvent *event)
{
    QListWidgetItem *before = currentItem();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && before) {
        // As with the mouse, the tag is on show before the song is loaded.
        setCurrentItem(before);
        emit fileClicked(before->text());
        emit fileActivated(before->text());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
    QListWidgetItem *after = currentItem();
    if (after && after != before)
        emit fileClicked(after->text());
}

#include "browser/FileList.h"

#include "browser/DirectoryScan.h"
#include "convert/FileNames.h"

#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSet>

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
    connect(&m_watch, &DirectoryWatch::changed, this, &FileList::refresh);
    setPath(QDir::currentPath());
}

bool FileList::setPath(const QString &path)
{
    const std::optional<QStringList> names = scanDirectory(path, EntryKind::Files, m_pattern);
    if (!names)
        return false;
    m_path = path;
    m_watch.follow(path);
    clear();
    // Added as one block: one item at a time, a folder of 10,000 songs took 30 ms more.
    QStringList shown;
    shown.reserve(names->size());
    for (const QString &name : *names)
        shown.append(displayFileName(name));
    addItems(shown);
    for (int row = 0; row < names->size(); ++row)
        carryName(item(row), names->at(row));
    return true;
}

void FileList::refresh()
{
    const std::optional<QStringList> names = scanDirectory(m_path, EntryKind::Files, m_pattern);
    if (!names) {   // gone: keep what it showed, as setPath does
        emit refreshed();
        return;
    }

    // Entries are compared by the names they carry: two names that are not UTF-8 may show
    // alike. Entries whose file is still there are kept as they are, with their selection.
    QListWidgetItem *current = currentItem();
    QListWidgetItem *selected = selectedItems().value(0);
    const QScrollBar *bar = verticalScrollBar();
    QListWidgetItem *top = bar->value() > bar->minimum() ? itemAt(0, 0) : nullptr;

    const QSet<QString> present(names->cbegin(), names->cend());
    const auto stays = [&](const QListWidgetItem *entry) {
        return entry && present.contains(nameOf(entry));
    };
    if (current && !stays(current)) {
        // Qt would make a neighbour current, and so select it: the user did not pick it.
        selectionModel()->clear();
        current = nullptr;
    }
    if (!stays(selected))
        selected = nullptr;
    if (!stays(top))
        top = nullptr;
    for (int row = count() - 1; row >= 0; --row) {
        if (!stays(item(row)))
            delete takeItem(row);
    }

    // Both lists are in the same order, so the kept entries come in it as they are.
    for (int at = 0; at < names->size(); ++at) {
        const QString &name = names->at(at);
        if (at < count() && nameOf(item(at)) == name)
            continue;
        auto *entry = new QListWidgetItem(displayFileName(name));
        carryName(entry, name);
        insertItem(at, entry);
    }

    if (selected && !current)
        setCurrentItem(selected);
    // The entry at the top stays there; a list at its start stays at its start.
    if (top)
        scrollToItem(top, QAbstractItemView::PositionAtTop);
    emit refreshed();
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
    const QVariant carried = item->data(NameRole);
    return carried.isValid() ? carried.toString() : item->text();
}

void FileList::carryName(QListWidgetItem *item, const QString &name)
{
    // Most names are shown as they are; a role set on each of 10,000 entries cost 17 ms.
    if (item->text() != name)
        item->setData(NameRole, name);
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

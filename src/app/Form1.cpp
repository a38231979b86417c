#include "app/Form1.h"

#include "app/OutputMenu.h"

#include "app/ContactControls.h"
#include "app/FocusMark.h"
#include "app/SongPaths.h"
#include "browser/DirectoryList.h"
#include "browser/DriveList.h"
#include "browser/DriveVolumes.h"
#include "browser/FileList.h"
#include "browser/FilePattern.h"
#include "browser/SongBrowser.h"
#include "lines/PlayerLine.h"
#include "mixer/Mixer.h"
#include "player/MediaPlayer.h"
#include "ui/MainWindowLayout.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

Form1::Form1(std::unique_ptr<MediaPlayer> wmpocx1, std::unique_ptr<MediaPlayer> wmpocx2, QWidget *parent)
    : QWidget(parent)
    , m_wmpocx1(std::move(wmpocx1))
    , m_wmpocx2(std::move(wmpocx2))
    , m_mixer(std::make_unique<Mixer>(*m_wmpocx1, *m_wmpocx2, this))
    , m_line1(std::make_unique<PlayerLine>(1, *m_wmpocx1, m_mixer->volumeSlider(1), this))
    , m_line2(std::make_unique<PlayerLine>(2, *m_wmpocx2, m_mixer->volumeSlider(2), this))
    , m_browser1(std::make_unique<SongBrowser>(1, m_tag, this))
    , m_browser2(std::make_unique<SongBrowser>(2, m_tag, this))
{
    setObjectName(QStringLiteral("Form1"));
    connect(m_browser1.get(), &SongBrowser::loadRequested, m_line1.get(), &PlayerLine::load);
    connect(m_browser2.get(), &SongBrowser::loadRequested, m_line2.get(), &PlayerLine::load);
    startUp();
    new ContactControls(this); // "Info" and the two links; a Qt child of this window
    applyMainWindowLayout(this);
    new FocusMark(this); // a Qt child of this window
    setAcceptDrops(true);
    // A right click, the Menu key or Shift+F10 anywhere on a line's half opens that line's
    // output menu (on a text box, the box's own menu with it inside: openMenuOf); the line's
    // tag frame says where it plays.
    m_output1 = new OutputMenu(1, *m_wmpocx1, this);
    m_output2 = new OutputMenu(2, *m_wmpocx2, this);
    m_output1->restore();
    m_output2->restore();
    installEventFilter(this);
    for (QWidget *control : findChildren<QWidget *>()) {
        control->installEventFilter(this);
        // Every drop is the window's (dropEvent): an editable box would otherwise take a
        // file manager's drag as text and write the path into itself, loading nothing.
        control->setAcceptDrops(false);
    }
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != this && widget->window() != this))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        openMenuOf(widget, menuEvent->pos(), menuEvent->globalPos());
        return true;
    }
    // The menu key, and Shift+F10 as desktops have it, on the control that has the focus.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (key->key() == Qt::Key_Menu || shiftF10) {
            const QPoint centre = widget->rect().center();
            openMenuOf(widget, centre, widget->mapToGlobal(centre));
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip
        && (widget->objectName() == QLatin1String("Line1Info") || widget->objectName() == QLatin1String("Line2Info"))) {
        const int number = widget->objectName() == QLatin1String("Line1Info") ? 1 : 2;
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), outputMenu(number).whereItPlays(), widget);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A text box keeps its own menu (copy, select all; paste in the volume readouts), with the
// line's outputs as a submenu at its end; every other control of a line's half has no menu of
// its own and opens the line's output menu.
void Form1::openMenuOf(QWidget *control, const QPoint &at, const QPoint &globalPos)
{
    OutputMenu &outputs = outputMenu(lineAt(control->mapTo(this, at)));
    if (auto *box = qobject_cast<QLineEdit *>(control)) {
        const std::unique_ptr<QMenu> own(box->createStandardContextMenu());
        outputs.popupWithin(*own, globalPos);
        return;
    }
    outputs.popup(globalPos);
}

Form1::~Form1() = default;

void Form1::startUp()
{
    m_line1->setFollowPosition(true);
    m_line2->setFollowPosition(true);

    m_wmpocx1->setAutoStart(false);
    m_wmpocx2->setAutoStart(false);

    m_line1->playButton->setEnabled(false);
    m_line1->stopButton->setEnabled(false);
    m_line2->playButton->setEnabled(false);
    m_line2->stopButton->setEnabled(false);
    m_line1->pauseButton->setEnabled(false);
    m_line2->pauseButton->setEnabled(false);

    m_mixer->applyVolume(1);
    m_mixer->applyVolume(2);
    // The players start centred, where both balance sliders start; said once more so a
    // player's own default never decides it.
    m_mixer->applyBalance(1);
    m_mixer->applyBalance(2);
}

QString Form1::openSong(int number, const QString &path)
{
    FileList *files = browser(number).fileList();
    const QString absolute = absoluteSongPath(path);
    if (QString problem = songProblem(absolute, FilePattern(files->pattern())); !problem.isEmpty())
        return problem;
    const qsizetype slash = absolute.lastIndexOf(u'/');
    const QString folder = slash == 0 ? QStringLiteral("/") : absolute.left(slash);
    const QString name = absolute.mid(slash + 1);
    if (!browseTo(number, folder))
        return QStringLiteral("its folder cannot be listed");
    QListWidgetItem *entry = nullptr;
    for (int row = 0; row < files->count() && !entry; ++row) {
        if (FileList::nameOf(files->item(row)) == name)
            entry = files->item(row);
    }
    if (!entry)
        return QStringLiteral("not listed in its folder");
    // The steps of Enter on the entry (FileList::keyPressEvent): it is selected, its tag is
    // shown, then it is loaded on the line through the browser, as a double click loads it.
    files->setCurrentItem(entry);
    files->scrollToItem(entry);
    emit files->fileClicked(name);
    emit files->fileActivated(name);
    return QString();
}

bool Form1::browseTo(int number, const QString &directory)
{
    if (!isListableDirectory(directory))
        return false;
    SongBrowser &songs = browser(number);
    // The drive first, as the user picks it (which shows its root), then the directory. The
    // volumes are read again only for one the list does not have yet (mounted since); a
    // volume the drive list leaves out (a tmpfs, say) keeps the drive on show.
    const QString root = volumeRootOf(directory);
    if (!songs.driveList()->setDrive(root)) {
        songs.driveList()->refresh();
        songs.driveList()->setDrive(root);
    }
    return songs.directoryList()->setPath(directory);
}

// The window is two halves, split where line 2's directory column begins (x 5640 twips in the
// layout table, 376 px). Left of it stand line 1's file list and, in the left middle column,
// its drive, directory list and tag frame, all above line 1's readouts and transport;
// from it on stand line 2's middle column (drive, directory list, tag frame) and its file
// list, above line 2's. The mixer frame below the middle columns straddles the split like
// the crossfader inside it, whose left end is line 1. The columns overlap by one pixel, where
// line 2's directory list (made later) lies on top: that pixel is line 2's here too. The x is
// read from the control, so the split follows the layout.
int Form1::lineAt(const QPoint &point) const
{
    return point.x() < m_browser2->directoryList()->x() ? 1 : 2;
}

std::optional<Form1::SongDrop> Form1::songDropOf(const QDropEvent *event) const
{
    // Copied, never moved: a file manager would delete the song after a move.
    if (!(event->possibleActions() & Qt::CopyAction) || !event->mimeData()->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || urls.size() > 2)
        return std::nullopt;
    QStringList paths;
    for (const QUrl &url : urls) {
        const std::optional<QString> path = localPathOf(url);
        if (!path)
            return std::nullopt;
        paths.append(*path);
    }
    const auto playable = [this](int number, const QString &path) {
        return songProblem(path, FilePattern(browser(number).fileList()->pattern())).isEmpty();
    };
    if (paths.size() == 2) {
        if (!playable(1, paths[0]) || !playable(2, paths[1]))
            return std::nullopt;
        return SongDrop{1, paths, QString()};
    }
    const int number = lineAt(event->position().toPoint());
    if (isListableDirectory(paths[0]))
        return SongDrop{number, QStringList(), paths[0]};
    if (playable(number, paths[0]))
        return SongDrop{number, paths, QString()};
    return std::nullopt;
}

bool Form1::event(QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, &Form1::shown);
    }
    return QWidget::event(event);
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

// Accepted or not at every move: the pointer shows "no" over the window for anything else.
void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    if (songDropOf(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Form1::dropEvent(QDropEvent *event)
{
    const std::optional<SongDrop> drop = songDropOf(event);
    if (!drop) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!drop->folder.isEmpty())
        browseTo(drop->line, drop->folder);
    // A song dropped on a playing line waits for Start, as one double-clicked there does:
    // openSong loads it through the same steps.
    for (qsizetype i = 0; i < drop->songs.size(); ++i)
        openSong(drop->line + int(i), drop->songs[i]);
}

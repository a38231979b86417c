/*
 * Lets the user pick where one line plays and says in words where it does. The player holds the
 * chosen output's name; this object adds only its description, so an output that is gone can still
 * be named. restore() brings both back from the settings, and choose(), run by a menu entry,
 * changes player, description and settings together. Both popups share fill(), which asks the
 * player afresh each time, as whereItPlays() does.
 */
#include "app/OutputMenu.h"

#include "player/MediaPlayer.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QMenu>
#include <QSettings>
#include <QWidget>

namespace {

// Names the store itself, so it does not depend on the application name main() sets. QSettings
// cannot be copied: the returned temporary is built directly in the caller.
QSettings settings()
{
    return QSettings(QStringLiteral("tandeck"), QStringLiteral("tandeck"));
}

QString key(int line, const char *what)
{
    return QStringLiteral("Line%1/%2").arg(line).arg(QLatin1String(what));
}

const QString kDefault = QStringLiteral("Default output");

} // namespace

OutputMenu::OutputMenu(int line, MediaPlayer &player, QWidget *window)
    : QObject(window), m_line(line), m_player(player), m_window(window)
{
}

OutputMenu::~OutputMenu() = default;

QString OutputMenu::menuTitle(int line)
{
    return QStringLiteral("Output of Line %1").arg(line);
}

void OutputMenu::restore()
{
    const QSettings stored = settings();
    const QString name = stored.value(key(m_line, "Output")).toString();
    m_description = stored.value(key(m_line, "OutputDescription")).toString();
    if (!name.isEmpty())
        m_player.setOutputDevice(name);
}

void OutputMenu::choose(const QString &name, const QString &description)
{
    m_description = description;
    m_player.setOutputDevice(name);
    QSettings stored = settings();
    // The default entry passes an empty name. Both keys then go, so the next restore() finds no
    // name and leaves the player alone.
    if (name.isEmpty()) {
        stored.remove(key(m_line, "Output"));
        stored.remove(key(m_line, "OutputDescription"));
    } else {
        stored.setValue(key(m_line, "Output"), name);
        stored.setValue(key(m_line, "OutputDescription"), description);
    }
}

void OutputMenu::fill(QMenu &menu)
{
    const QList<AudioOutput> outputs = m_player.availableOutputs();
    const QString chosen = m_player.outputDevice();
    const QString playing = m_player.playingOn();
    bool chosenThere = false;
    QString defaultName;
    for (const AudioOutput &output : outputs) {
        chosenThere = chosenThere || output.name == chosen;
        if (output.isDefault)
            defaultName = output.name;
    }
    // The entry checked is where the line really plays: the chosen output while it is
    // there and the line is not played elsewhere; else an output the server moved the
    // line to, other than its default; else the default output.
    QString checked;
    // With "usb" chosen and listed and "hdmi" playing, "hdmi" is checked unless it is the default.
    // If it is, `checked` stays empty and the default entry gets the mark.
    if (!chosen.isEmpty() && chosenThere && (playing.isEmpty() || playing == chosen))
        checked = chosen;
    else if (!chosen.isEmpty() && !playing.isEmpty() && playing != defaultName)
        checked = playing;

    // Its title on top, so the user sees which line it is for: a header that cannot be
    // chosen (styles may leave a section's text out; this shows everywhere and is read out).
    QAction *header = menu.addAction(menuTitle(m_line));
    header->setEnabled(false);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    menu.addSeparator();
    // Exclusive by default, so checking one entry unchecks the others; as the menu's child it is
    // deleted with it.
    auto *group = new QActionGroup(&menu);
    auto add = [&](const QString &text, const QString &name, const QString &description) {
        QAction *action = menu.addAction(text);
        action->setCheckable(true);
        action->setActionGroup(group);
        // Name and description are captured by value: the entry is triggered after fill() has
        // returned and its list is gone.
        connect(action, &QAction::triggered, this, [this, name, description] { choose(name, description); });
        return action;
    };
    QAction *byDefault = add(kDefault, QString(), QString());
    bool anyChecked = false;
    for (const AudioOutput &output : outputs) {
        QAction *action = add(output.description, output.name, output.description);
        if (!checked.isEmpty() && output.name == checked) {
            action->setChecked(true);
            anyChecked = true;
        }
    }
    // Outside the group and disabled, this entry only tells the user that the choice is still
    // remembered.
    if (!chosen.isEmpty() && !chosenThere) {
        QAction *missing = menu.addAction(
            QStringLiteral("%1 (not connected)").arg(m_description.isEmpty() ? chosen : m_description));
        missing->setEnabled(false);
    }
    // Also covers a `checked` name that no listed output has.
    if (!anyChecked)
        byDefault->setChecked(true);
}

void OutputMenu::popup(const QPoint &globalPos)
{
    // May live on the stack, as exec() returns only once the menu has closed and a chosen entry
    // has run choose().
    QMenu menu(menuTitle(m_line), m_window);
    menu.setAccessibleName(menuTitle(m_line));
    fill(menu);
    menu.exec(globalPos);
}

void OutputMenu::popupWithin(QMenu &own, const QPoint &globalPos)
{
    own.addSeparator();
    QMenu *outputs = own.addMenu(menuTitle(m_line)); // a child of `own`
    outputs->setAccessibleName(menuTitle(m_line));
    fill(*outputs);
    own.exec(globalPos);
}

QString OutputMenu::whereItPlays()
{
    const QString chosen = m_player.outputDevice();
    const QString playing = m_player.playingOn();
    const QList<AudioOutput> outputs = m_player.availableOutputs();
    // An empty result doubles as the sign that the output is not listed.
    auto describe = [&outputs](const QString &name) {
        for (const AudioOutput &output : outputs) {
            if (output.name == name)
                return output.description;
        }
        return QString();
    };
    const QString line = QStringLiteral("Line %1").arg(m_line);
    if (!chosen.isEmpty() && describe(chosen).isEmpty()) {
        return QStringLiteral("%1 plays on the default output: %2 is not connected")
            .arg(line, m_description.isEmpty() ? chosen : m_description);
    }
    const QString where = !playing.isEmpty() ? playing : chosen;
    if (chosen.isEmpty() || where.isEmpty())
        return QStringLiteral("%1 plays on the default output").arg(line);
    const QString description = describe(where);
    // One arg() call fills both places in a single pass, so a "%2" inside a device's description
    // is left as it is.
    return QStringLiteral("%1 plays on %2").arg(line, description.isEmpty() ? where : description);
}

#pragma once

// A bare main window with stand-ins for the controls the other rooms make, of the kinds they
// make, all straight on the form (the layout must move the tag boxes and sliders into their
// frames itself). Lets the layout be applied and looked at without the rest of the program.

#include "ui/MainWindowLayout.h"
#include "ui/ScrollSlider.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace PlaceholderForm {

inline QWidget *standIn(const QString &name, QWidget *form)
{
    const auto is = [&](const char *prefix) { return name.startsWith(QLatin1String(prefix)); };
    if (is("File"))
        return new QListWidget(form);
    if (is("Dir"))
        return new QTreeWidget(form);
    if (is("Drive"))
        return new QComboBox(form);
    if (name.endsWith(QLatin1String("Info")))
        return new QGroupBox(form);
    if (is("Bar"))
        return new QProgressBar(form);
    if (is("VolumeLine"))
        return new ScrollSlider(Qt::Vertical, form);
    if (is("PosLine") || is("Slider"))
        return new ScrollSlider(Qt::Horizontal, form);
    if (is("Line") || is("Command"))
        return new QPushButton(form);
    if (is("Label"))
        return new QLabel(form);
    return new QLineEdit(form);
}

// Makes every control the layout expects to find, named as the rooms name them.
inline void populate(QWidget *form)
{
    for (const LayoutRow &row : mainWindowLayout()) {
        if (row.made != Made::Elsewhere)
            continue;
        const QString name = QString::fromLatin1(row.name);
        standIn(name, form)->setObjectName(name);
    }
}

} // namespace PlaceholderForm

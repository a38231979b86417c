#include "ui/Accessibility.h"

#include "ui/AccessibleComboBox.h"
#include "ui/AccessibleScrollSlider.h"
#include "ui/ScrollSlider.h"

#include <QComboBox>

namespace {

// Qt asks the factories once per class, from the widget's own class up to QObject, and
// takes the first answer. Qt's own factory answers for "QSlider" and "QComboBox"; ours
// answer for the classes below them, so they are asked first.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("ScrollSlider"))
        return new AccessibleScrollSlider(static_cast<ScrollSlider *>(object));
    // The most derived class of a QComboBox subclass (the drive lists).
    if (className == QLatin1String(object->metaObject()->className())
        && className != QLatin1String("QComboBox")) {
        if (auto *comboBox = qobject_cast<QComboBox *>(object))
            return new AccessibleComboBox(comboBox);
    }
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

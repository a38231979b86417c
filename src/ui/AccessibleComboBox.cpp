/*
 * Describes a combo box to assistive tools as a name, a value, an open or closed state and one
 * child, the drop-down list. Everything is read from the widget at each call and nothing is cached
 * here, so the answers follow the box as it changes.
 */
#include "ui/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

AccessibleComboBox::AccessibleComboBox(QComboBox *comboBox)
    : QAccessibleWidget(comboBox, QAccessible::ComboBox)
{
}

QComboBox *AccessibleComboBox::comboBox() const
{
    return static_cast<QComboBox *>(widget());
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    // lineEdit() is null unless the box is editable, so that is tested first.
    const QString current = comboBox()->isEditable() ? comboBox()->lineEdit()->text()
                                                     : comboBox()->currentText();
    switch (t) {
    case QAccessible::Name:
        // Without an accessible name, the current text serves as both name and value.
        return comboBox()->accessibleName().isEmpty() ? current : comboBox()->accessibleName();
    case QAccessible::Value:
        return current;
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleComboBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = comboBox()->view() && comboBox()->view()->isVisible();
    s.editable = comboBox()->isEditable();
    return s;
}

// The one child is the list that drops down, as with Qt's own interface.
int AccessibleComboBox::childCount() const
{
    return comboBox()->view() ? 1 : 0;
}

QAccessibleInterface *AccessibleComboBox::child(int index) const
{
    if (index == 0 && comboBox()->view())
        return QAccessible::queryAccessibleInterface(comboBox()->view());
    return nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface *child) const
{
    // Compares the underlying objects, not the interface pointers; null or a foreign child gives
    // -1.
    return child && comboBox()->view() && child->object() == comboBox()->view() ? 0 : -1;
}

QStringList AccessibleComboBox::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

void AccessibleComboBox::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction())
        return QAccessibleWidget::doAction(actionName);
    // Both actions toggle: either one closes an open list and opens a closed one.
    if (state().expanded)
        comboBox()->hidePopup();
    else
        comboBox()->showPopup();
}

#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What assistive technology sees of our drop-down lists. Qt's own interface on Linux gives a
// drop-down list's current text as its name and ignores the accessible name set on it, so
// the drive lists would be announced as "/" instead of "Line 1 drive". This one names the
// list by its accessible name and gives the current text as its value; it opens and closes
// its list like Qt's.
class AccessibleComboBox : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(QComboBox *comboBox);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *comboBox() const;
};

#pragma once

#include <QAccessibleWidget>

class LinkLabel;

// What assistive technology sees of a link label: a link named by its accessible name (or
// its text), with a press action that opens it as a click does. Qt's own interface for a
// label is static text with no action.
class AccessibleLinkLabel : public QAccessibleWidget
{
public:
    explicit AccessibleLinkLabel(LinkLabel *label);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    LinkLabel *label() const;
};

// Installs the factory for LinkLabel's interface, once; later calls do nothing. Every
// LinkLabel calls it when it is made.
void installLinkLabelAccessibility();

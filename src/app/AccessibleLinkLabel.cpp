#include "app/AccessibleLinkLabel.h"

#include "app/LinkLabel.h"

namespace {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("LinkLabel") && object && object->isWidgetType())
        return new AccessibleLinkLabel(static_cast<LinkLabel *>(object));
    return nullptr;
}

} // namespace

AccessibleLinkLabel::AccessibleLinkLabel(LinkLabel *label)
    : QAccessibleWidget(label, QAccessible::Link)
{
}

LinkLabel *AccessibleLinkLabel::label() const
{
    return static_cast<LinkLabel *>(widget());
}

QString AccessibleLinkLabel::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && label()->accessibleName().isEmpty())
        return label()->text();
    return QAccessibleWidget::text(t);
}

QStringList AccessibleLinkLabel::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleLinkLabel::doAction(const QString &actionName)
{
    if (actionName != pressAction())
        return QAccessibleWidget::doAction(actionName);
    // As with the mouse and the keys: nothing happens on a label that takes no input (the
    // main window's, while the about box is open).
    if (label()->isEnabled())
        label()->activate();
}

void installLinkLabelAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

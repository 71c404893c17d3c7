/*
 * Stores a role as a dynamic property on the widget, which an accessibility factory reads back
 * when Qt asks for the widget's interface.
 */
#include "look/accessible_role.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace installer::look {

namespace {

constexpr const char* roleProperty = "tavrinAccessibleRole";

QAccessibleInterface* widgetWithRole(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    // Null leaves a widget without a stored role to Qt's other factories.
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role)
{
    // The static's initialiser runs once, so later calls install no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(widgetWithRole);
        return true;
    }();
    (void)installed;
    widget.setProperty(roleProperty, static_cast<int>(role));
}

} // namespace installer::look

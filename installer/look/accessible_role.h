#pragma once
// The role a screen reader announces for a widget that draws itself (a picture, a busy
// indicator), which Qt would otherwise present as a bare container.

#include <QAccessible>

class QWidget;

namespace installer::look {

void setAccessibleRole(QWidget& widget, QAccessible::Role role);

} // namespace installer::look
/*
 * Marks the button as default and gives the page, which owns them, one shortcut each for Return
 * and Enter.
 */
#include "default_button.h"

#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace platform {

void makeDefaultButton(QWidget& page, QPushButton& button)
{
    button.setDefault(true);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), &page);
        // With the button as context, the connection ends when the button is destroyed, so the
        // captured reference is not used afterwards.
        QObject::connect(shortcut, &QShortcut::activated, &button, [&button] {
            if (button.isEnabled())
                button.click();
        });
    }
}

} // namespace platform

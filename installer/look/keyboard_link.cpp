/*
 * Makes a label's links work as a single keyboard stop by filtering the label's own events. Focus
 * arriving by Tab is followed by a made-up Tab press that selects a link, and Space is turned into
 * Return. The filter is a child of the label and lives as long as it does.
 */
#include "look/keyboard_link.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>

namespace installer::look {

namespace {

class LinkKeys : public QObject {
public:
    explicit LinkKeys(QLabel& label) : QObject(&label), label_(label) { label.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &label_)
            return false;
        if (event->type() == QEvent::FocusIn) {
            // The label passes Tab to its text first, which selects the first (Shift+Tab: the
            // last) link; the focus arrives with that link selected.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                const bool forward = reason == Qt::TabFocusReason;
                QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                              forward ? Qt::NoModifier : Qt::ShiftModifier);
                // Without the filter out of the way, the resent FocusIn would come back here and
                // be resent without end. The label must have the focus before the Tab press can
                // move to a link.
                label_.removeEventFilter(this);
                QCoreApplication::sendEvent(&label_, event);
                QCoreApplication::sendEvent(&label_, &tab);
                label_.installEventFilter(this);
                // The label has already handled this FocusIn, so it must not get it a second time.
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
                QKeyEvent open(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                // This Return passes through the same filter, which lets it by because it is not
                // Space.
                QCoreApplication::sendEvent(&label_, &open);
                // If the label does not take Return, Space stays unaccepted and goes on to the
                // label as an ordinary key.
                key->setAccepted(open.isAccepted());
                return open.isAccepted();
            }
        }
        return false;
    }

private:
    QLabel& label_;
};

} // namespace

void makeKeyboardLink(QLabel& label)
{
    label.setTextFormat(Qt::RichText);
    label.setTextInteractionFlags(Qt::TextBrowserInteraction);
    label.setOpenExternalLinks(true);
    label.setFocusPolicy(Qt::StrongFocus);
    new LinkKeys(label);
}

} // namespace installer::look

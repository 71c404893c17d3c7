#include "look/window_fit.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace installer::look {

namespace {

class WindowFit : public QObject {
public:
    explicit WindowFit(QWidget& window) : QObject(&window), window_(window)
    {
        window.installEventFilter(this);
        // The minimum is set here, from the content's height at the window's least width.
        if (QLayout* layout = window.layout())
            layout->setSizeConstraint(QLayout::SetNoConstraint);
        fit();
    }

    // Gives the window the size its content needs now.
    void fit()
    {
        if (!window_.isWindow())
            return;
        const QSize least = window_.minimumSizeHint();
        const int width = least.width();
        const int height = std::max(least.height(), window_.hasHeightForWidth() ? window_.heightForWidth(width)
                                                                                : window_.sizeHint().height());
        QSize needed(width, height);
        if (const QSize room = screenRoom(); room.isValid())
            needed = needed.boundedTo(room).expandedTo(least);
        // A window the user has resized keeps its size as long as the content fits in it.
        const bool followsContent = !fitted_.isValid() || window_.size() == fitted_;
        window_.setMinimumSize(needed);
        const QSize size = followsContent ? needed : window_.size().expandedTo(needed);
        if (window_.size() != size)
            window_.resize(size);
        if (followsContent)
            fitted_ = needed;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    // The room the screen leaves for the window's contents (its frame taken off); empty when
    // the window has no screen yet.
    QSize screenRoom() const
    {
        const QScreen* screen = window_.screen();
        if (!screen)
            return {};
        const QSize frame =
            window_.isVisible() ? window_.frameGeometry().size() - window_.geometry().size() : QSize(0, 0);
        return screen->availableGeometry().size() - frame;
    }

    QWidget& window_;
    QSize fitted_; // the size the window was last given to fit its content
};

} // namespace

void fitWindowToContent(QWidget& window)
{
    for (QObject* child : window.children()) {
        if (auto* fit = dynamic_cast<WindowFit*>(child)) {
            fit->fit();
            return;
        }
    }
    new WindowFit(window);
}

} // namespace installer::look
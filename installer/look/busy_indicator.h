#pragma once
// The platform's indeterminate circular progress indicator: twelve spokes whose brightness
// turns round while the indicator is on screen. Screen readers hear a progress bar named "In
// progress" unless the page gives it a name of its own.

#include <QTimer>
#include <QWidget>

namespace installer::look {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int naturalSize = 32;

    // `scale` shrinks or grows the indicator about its centre, as the pages ask for.
    explicit BusyIndicator(qreal scale = 1.0, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal scale_;
    int phase_ = 0;
    QTimer timer_;
};

} // namespace installer::look
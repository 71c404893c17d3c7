#pragma once
// A bar along the bottom of a page: a row with the standard inset on all sides, on the
// platform's bar material with a hairline above it. Pages fill its row with their own items.

#include <QHBoxLayout>
#include <QWidget>

namespace installer::look {

class BarView : public QWidget {
    Q_OBJECT
public:
    explicit BarView(int spacing, QWidget* parent = nullptr);

    QHBoxLayout& row() { return *row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_;
};

} // namespace installer::look
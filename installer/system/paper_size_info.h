#pragma once
// One paper size the completion page offers for its test page.

#include <QSizeF>
#include <QString>

namespace installer::system {

struct PaperSizeInfo {
    QString id;          // the queue's page-size keyword, e.g. "Label72x25"
    QString displayName; // shown in the picker and printed on the test page
    QString paperName;   // the printer's name for the paper: the same text as `id`
    QSizeF size;         // width and height in points (1/72 inch)

    friend bool operator==(const PaperSizeInfo&, const PaperSizeInfo&) = default;
};

} // namespace installer::system
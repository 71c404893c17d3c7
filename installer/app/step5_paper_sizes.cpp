// The label sizes the completion page knows by name, and the names it gives every other size.

#include "app/step5_view.h"

#include <array>

namespace installer::app {

namespace {

// The keyword is what the queue's page size choices are compared with; the display name is what
// the user reads.
struct NamedLabel {
    const char* keyword;
    QSizeF size; // points
    const char* displayName;
};

// The display names are only marked for translation here; paperDisplayName translates them when it
// is called.
constexpr std::array namedLabels{
    NamedLabel{"Label72x25", {204, 71}, QT_TR_NOOP("72mm x 25mm Label")},
    NamedLabel{"Label72x50", {204, 142}, QT_TR_NOOP("72mm x 50mm Label")},
    NamedLabel{"Label72x75", {204, 213}, QT_TR_NOOP("72mm x 75mm Label")},
    NamedLabel{"Label72x100", {204, 283}, QT_TR_NOOP("72mm x 100mm Label")},
    NamedLabel{"Custom", {204, 142}, QT_TR_NOOP("Custom Size")},
};
// defaultPaperSizes takes this many rows from the top, so a label added above "Custom" needs a
// higher count.
constexpr std::size_t defaultLabelCount = 4; // the rows above "Custom"
constexpr QSizeF otherSize{204, 142};

// Compares the whole keyword, case included, and returns a pointer into the constant table, or
// null for an unknown keyword.
const NamedLabel* namedLabel(const QString& keyword)
{
    for (const NamedLabel& label : namedLabels) {
        if (keyword == QLatin1String(label.keyword))
            return &label;
    }
    return nullptr;
}

// Drops the fraction: 204 points are 71.97 mm and give 71.
int wholeMillimetres(qreal points) { return static_cast<int>(points * 25.4 / 72); }

} // namespace

QSizeF Step5View::paperSize(const QString& name)
{
    const NamedLabel* label = namedLabel(name);
    return label ? label->size : otherSize;
}

QString Step5View::paperDisplayName(const QString& name, QSizeF size)
{
    if (const NamedLabel* label = namedLabel(name))
        return tr(label->displayName);
    // The keyword goes in last, so a "%1" inside it is not taken for a place marker. For 204 by
    // 142 points and "A6" the name is "71mm x 50mm (A6)".
    return tr("%1mm x %2mm (%3)").arg(wholeMillimetres(size.width())).arg(wholeMillimetres(size.height())).arg(name);
}

QList<Step5View::PaperSizeInfo> Step5View::defaultPaperSizes()
{
    QList<PaperSizeInfo> sizes;
    for (std::size_t i = 0; i < defaultLabelCount; ++i) {
        const QString keyword = QLatin1String(namedLabels[i].keyword);
        sizes.append({keyword, paperDisplayName(keyword, namedLabels[i].size), keyword, namedLabels[i].size});
    }
    return sizes;
}

} // namespace installer::app

#pragma once
// The test page: a label-sized page with one block of wrapped text, drawn with QPainter into a
// PDF (QPdfWriter), written to a temporary file that is read back whole, and handed to the
// print queue as one job.

#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QPainter;

namespace installer::system {

// What the page shows. Lengths are points, with the origin at the paper's top-left corner; the
// font's pixel size counts points too.
struct TestPageView {
    QSizeF size;       // the whole page, white
    QRectF labelFrame; // where the text wraps, black, left-aligned, from the top
    QString text;
    QFont font;
};

// The size the printer offers under that page-size keyword, if any.
std::optional<QPageSize> offeredPageSize(const QList<QPageSize>& offered, const QString& paperName);

// Paints the page with the painter's units taken as points.
void paintTestPage(QPainter& painter, const TestPageView& page);

struct TestPageJob {
    QString printer;    // the queue
    QString paperName;  // the queue's page-size keyword, sent as the job's PageSize
    QPageSize pageSize; // the page the PDF is drawn on
    QMarginsF margins;  // points
    QString title;      // the job's name
    TestPageView page;
};

struct TestPageOutcome {
    bool printed = false; // the scheduler accepted the job
    int jobId = 0;
    QString error; // why not: the print system's own words where it gives any
};

// Draws the page and submits it with the user's own saved choices for the queue (what
// lpoptions set), as the CUPS command-line tools do, and the paper's keyword over any saved
// page size. Runs off the main thread.
QCoro::Task<TestPageOutcome> printTestPage(TestPageJob job);

} // namespace installer::system
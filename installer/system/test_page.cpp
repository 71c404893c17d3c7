#include "test_page.h"

#include "print_support.h"

#include <QDir>
#include <QPainter>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <algorithm>

namespace installer_system {

namespace {

// One device pixel per point: the page is drawn in the same units it is described in.
constexpr int pointsPerInch = 72;

// A PDF writer, not a QPrinter: a QPrinter looks up the default printer first, and that
// listing browses the network through the system bus, as long as a bus that does not answer
// makes it wait.
bool drawPdf(const QString& path, const TestPageJob& job)
{
    QPdfWriter writer(path);
    writer.setResolution(pointsPerInch);
    writer.setTitle(job.title);
    // A label wider than tall keeps its shape: its own size, upright. The painter's origin is
    // the paper's corner.
    QPageLayout layout(job.pageSize, QPageLayout::Portrait, job.margins, QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    if (!writer.setPageLayout(layout))
        return false;
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    paintTestPage(painter, job.page);
    return painter.end();
}

// The queue's saved choices (the user's lpoptions over the system's), then the paper.
int submit(const QString& path, const TestPageJob& job, QString& error)
{
    const QByteArray printer = job.printer.toUtf8();
    int count = 0;
    cups_option_t* options = nullptr;
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr)) {
        for (int i = 0; i < dest->num_options; ++i)
            count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
        cupsFreeDests(1, dest);
    }
    count = cupsRemoveOption("media", count, &options);
    count = cupsAddOption("PageSize", job.paperName.toUtf8().constData(), count, &options);
    const int jobId = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.constData(), QFile::encodeName(path).constData(),
                                     job.title.toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    if (jobId <= 0)
        error = QString::fromUtf8(cupsLastErrorString());
    return jobId;
}

TestPageOutcome print(const TestPageJob& job)
{
    TestPageOutcome outcome;
    QTemporaryFile pdf(QDir(QDir::tempPath()).filePath(QStringLiteral("tavrin-test-page-XXXXXX.pdf")));
    if (!pdf.open()) {
        outcome.error = pdf.errorString();
        return outcome;
    }
    pdf.close();
    if (!drawPdf(pdf.fileName(), job)) {
        outcome.error = QStringLiteral("the page could not be drawn");
        return outcome;
    }
    outcome.jobId = submit(pdf.fileName(), job, outcome.error);
    outcome.printed = outcome.jobId > 0;
    return outcome;
}

} // namespace

std::optional<QPageSize> offeredPageSize(const QList<QPageSize>& offered, const QString& paperName)
{
    const auto match = std::find_if(offered.begin(), offered.end(),
                                    [&paperName](const QPageSize& candidate) { return candidate.key() == paperName; });
    if (match == offered.end())
        return std::nullopt;
    return *match;
}

void paintTestPage(QPainter& painter, const TestPageView& page)
{
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), page.size), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(page.font);
    painter.setClipRect(page.labelFrame);
    painter.drawText(page.labelFrame, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, page.text);
    painter.restore();
}

QCoro::Task<TestPageOutcome> printTestPage(TestPageJob job)
{
    std::function<TestPageOutcome()> work = [job = std::move(job)] { return print(job); };
    co_return co_await runWithPrintSupport(std::move(work));
}

} // namespace installer_system

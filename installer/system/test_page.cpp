#include "system/test_page.h"

#include "system/print_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace installer::system {

namespace {

// One device pixel per point: the page is drawn in the same units it is described in.
constexpr int pointsPerInch = 72;

// The page as a PDF, drawn in memory; nothing when Qt cannot draw it. A PDF writer, not a
// QPrinter: a QPrinter looks up the default printer first, and that listing browses the
// network through the system bus, as long as a bus that does not answer makes it wait.
std::optional<QByteArray> drawPdf(const TestPageJob& job)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(pointsPerInch);
        writer.setTitle(job.title);
        // A label wider than tall keeps its shape: its own size, upright, drawn from its corner.
        QPageLayout layout(job.pageSize, QPageLayout::Portrait, job.margins, QPageLayout::Point);
        layout.setMode(QPageLayout::FullPageMode);
        if (!writer.setPageLayout(layout))
            return std::nullopt;
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        paintTestPage(painter, job.page);
        if (!painter.end())
            return std::nullopt;
    }
    return pdf.data();
}

// Writes `pdf` into `file` and reads it back: a folder that fills up mid-way, or a write that
// is lost, must not reach the printer as half a label. Empty when the file holds it whole.
QString writeWhole(QFile& file, const QByteArray& pdf)
{
    const QString path = file.fileName();
    const auto failure = [&path](const QString& why) {
        return QCoreApplication::translate("installer::system", "the label's file %1 could not be written whole (%2)")
            .arg(path, why);
    };
    // Written past Qt's buffer, so that a full folder is reported with the system's reason.
    const int descriptor = file.handle();
    for (qsizetype done = 0; done < pdf.size();) {
        const ssize_t written =
            ::write(descriptor, pdf.constData() + done, static_cast<std::size_t>(pdf.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return failure(QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC)));
        done += written;
    }
    if (::fsync(descriptor) != 0)
        return failure(QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
    QFile back(path);
    if (!back.open(QIODevice::ReadOnly))
        return failure(back.errorString());
    if (back.readAll() != pdf)
        return failure(QCoreApplication::translate("installer::system", "it reads back shorter or different"));
    return {};
}

// The queue's saved choices (the user's lpoptions over the system's), then the paper.
int submit(const QString& path, const TestPageJob& job, QString& error)
{
    if (auto notGiven = queueNotGiven(job.printer)) {
        error = std::move(*notGiven);
        return 0;
    }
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
    if (jobId <= 0) {
        error = QString::fromUtf8(cupsLastErrorString());
        if (error.isEmpty())
            error = QCoreApplication::translate("installer::system", "the print system did not take the job");
    }
    return jobId;
}

TestPageOutcome print(const TestPageJob& job)
{
    TestPageOutcome outcome;
    const std::optional<QByteArray> pdf = drawPdf(job);
    if (!pdf) {
        outcome.error = QCoreApplication::translate("installer::system", "the label could not be drawn");
        return outcome;
    }
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("tavrin-test-page-XXXXXX.pdf")));
    if (!file.open()) {
        outcome.error = QCoreApplication::translate("installer::system", "no file for the label in %1 (%2)")
                            .arg(QDir::tempPath(), file.errorString());
        return outcome;
    }
    outcome.error = writeWhole(file, *pdf);
    if (!outcome.error.isEmpty())
        return outcome;
    outcome.jobId = submit(file.fileName(), job, outcome.error);
    outcome.printed = outcome.jobId > 0;
    return outcome;
}

} // namespace

std::optional<QPageSize> offeredPageSize(const QList<QPageSize>& offered, const QString& paperName)
{
    // Keys are compared exactly: "A4" is found, "a4" is not.
    const auto match = std::find_if(offered.begin(), offered.end(),
                                    [&paperName](const QPageSize& candidate) { return candidate.key() == paperName; });
    if (match == offered.end())
        return std::nullopt;
    return *match;
}

void paintTestPage(QPainter& painter, const TestPageView& page)
{
    // Saved and restored so that the pen, the font and the clip set here do not stay on the
    // caller's painter.
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), page.size), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(page.font);
    // Set after the white fill, which has to cover the whole page. Text too long for the frame is
    // cut at its edge.
    painter.setClipRect(page.labelFrame);
    painter.drawText(page.labelFrame, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, page.text);
    painter.restore();
}

QCoro::Task<TestPageOutcome> printTestPage(TestPageJob job)
{
    // The closure owns the job, so it stays valid while the other thread works on it.
    std::function<TestPageOutcome()> work = [job = std::move(job)] { return print(job); };
    co_return co_await runWithPrintSupport(std::move(work));
}

} // namespace installer::system
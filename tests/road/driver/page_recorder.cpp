/*
 * Polls the window on a timer, compares a textual form of its state with the last one, and on a
 * change saves a numbered picture and appends the shown texts to an index. look() decides,
 * capture() writes.
 */
#include "road/driver/page_recorder.h"

#include "road/driver/visible_widgets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextStream>

namespace tests::road {

namespace {

constexpr int lookIntervalMs = 20;
constexpr qsizetype longestName = 48;

QString fileNameFor(int number, const QString& title)
{
    // "Paper & Ink!" becomes "paper-ink". Dashes are trimmed after the cut to length, because the
    // cut itself may leave one at the end.
    QString slug = title.toLower();
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    slug = slug.left(longestName);
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return QStringLiteral("%1-%2.png")
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(slug.isEmpty() ? QStringLiteral("window") : slug);
}

} // namespace

bool saveWindowPicture(const QString& path)
{
    QWidget* window = mainWindow();
    return window && window->grab().save(path, "PNG");
}

PageRecorder::PageRecorder(QString folder, std::function<void(qint64)> afterPicture, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), afterPicture_(std::move(afterPicture))
{
    QDir().mkpath(folder_);
    timer_.setInterval(lookIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PageRecorder::look);
    timer_.start();
}

void PageRecorder::look()
{
    QWidget* window = mainWindow();
    if (!window)
        return;
    const QString state = stateOf(*window);
    if (state == lastState_)
        return;
    // Remembered before the picture is taken, so a failed save is not tried again until the state
    // changes.
    lastState_ = state;
    capture(titleOf(*window));
}

void PageRecorder::capture(const QString& name)
{
    const QString path = QDir(folder_).filePath(fileNameFor(++pictures_, name));
    QElapsedTimer held;
    held.start();
    const bool saved = saveWindowPicture(path);
    // Also runs after a failed save, since the attempt held up the loop too. The callback must not
    // be empty: calling an empty std::function throws.
    afterPicture_(held.nsecsElapsed());
    if (!saved)
        return;
    QFile index(QDir(folder_).filePath(QStringLiteral("pages.txt")));
    if (index.open(QIODevice::Append | QIODevice::Text))
        QTextStream(&index) << QDir(folder_).relativeFilePath(path) << ": " << shownTexts().join(QStringLiteral(" | "))
                            << '\n';
}

} // namespace tests::road

#pragma once
// Helpers for the tests and the screenshot program that drive the installer's real widgets.

#include "platform/application_bundle.h"
#include "system/privileged_runner.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

class QWidget;

namespace installer::app {

// A bundle folder holding the named resources (and copies of the real pictures and icons, so
// pages look as they do in the build tree).
class TemporaryBundle {
public:
    explicit TemporaryBundle(const QStringList& resources);
    platform::ApplicationBundle bundle() const { return platform::ApplicationBundle(folder_.path()); }

private:
    QTemporaryDir folder_;
};

// Receives, while it lives, the addresses of one scheme that the application asks the desktop
// to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(QString scheme);
    ~UrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl& url) { opened.append(url); }

private:
    QString scheme_;
};

// The names of the two resources the bundle check requires.
QStringList requiredResourceFileNames();

// Runs `action` from inside the application's event loop and tells whether the loop then ended
// with exit status 0 within `timeoutMs`.
bool actionEndsApplication(const std::function<void()>& action, int timeoutMs = 5000);

// The visible push button of that text inside `root`; null when there is none.
QPushButton* button(const QWidget& root, const QString& text);

// The text of the named label inside `root`; empty when there is none.
QString labelText(const QWidget& root, const QString& objectName);

// A stand-in for the privileged launcher that runs /bin/sh with `script`, the install script's
// path as $1: nothing is installed.
system::PrivilegeLauncher shellLauncher(const QString& script);

// A stand-in for a page's source that fails as real work would: after its first wait.
template <typename Result>
QCoro::Task<Result> failingAfterItsFirstWait(std::string message)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (!message.empty())
        throw std::runtime_error(message);
    co_return Result{};
}

// Lets every probe still running on the USB thread or the thread pool finish and hand its status back.
void drainBackgroundWork();

// Call before the QApplication is made: on the offscreen platform, one screen of `points` at
// the scale QT_SCALE_FACTOR sets (in place of its small default one), described in a file in
// `folder`. Elsewhere it changes nothing.
void useOffscreenScreen(QSize points, const QTemporaryDir& folder);

} // namespace installer::app
#include "app/tests/view_test_support.h"

#include "app/bundle_check.h"
#include "device/usb_thread.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace installer::app {

TemporaryBundle::TemporaryBundle(const QStringList& resources)
{
    const QDir folder(folder_.path());
    for (const QString& name : resources) {
        QFile file(folder.filePath(name));
        // Only a file's presence is imitated: a name left out of the list is a missing resource to
        // the bundle check.
        if (file.open(QIODevice::WriteOnly))
            file.write("resource");
    }
    const QDir real(platform::ApplicationBundle::main().resourcePath());
    folder.mkdir(QStringLiteral("icons"));
    for (const QString& picture : real.entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::copy(real.filePath(picture), folder.filePath(picture));
    const QDir icons(real.filePath(QStringLiteral("icons")));
    for (const QString& icon : icons.entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::copy(icons.filePath(icon), folder.filePath(QStringLiteral("icons/") + icon));
}

UrlRecorder::UrlRecorder(QString scheme) : scheme_(std::move(scheme))
{
    QDesktopServices::setUrlHandler(scheme_, this, "openUrl");
}

// Qt keeps a pointer to this object until the scheme is unset.
UrlRecorder::~UrlRecorder() { QDesktopServices::unsetUrlHandler(scheme_); }

QStringList requiredResourceFileNames()
{
    QStringList names;
    for (const RequiredResource& resource : requiredResources())
        names.append(resource.displayName());
    return names;
}

bool actionEndsApplication(const std::function<void()>& action, int timeoutMs)
{
    constexpr int timedOut = 99;
    // Queued rather than called directly, because an exit requested before exec() has no effect.
    QTimer::singleShot(0, action);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(timedOut); });
    watchdog.start(timeoutMs);
    return QCoreApplication::exec() == 0;
}

QPushButton* button(const QWidget& root, const QString& text)
{
    for (QPushButton* candidate : root.findChildren<QPushButton*>()) {
        // Visibility is judged relative to root, so this also works on a page that was never
        // shown.
        if (candidate->text() == text && candidate->isVisibleTo(&root))
            return candidate;
    }
    return nullptr;
}

QString labelText(const QWidget& root, const QString& objectName)
{
    const auto* label = root.findChild<QLabel*>(objectName);
    return label ? label->text() : QString();
}

system::PrivilegeLauncher shellLauncher(const QString& script)
{
    return [script](const system::LaunchRequest& request) {
        // After -c and the script, "sh" becomes $0 and the request's script path $1.
        return system::LaunchCommand{QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"), script, QStringLiteral("sh"), request.scriptPath}};
    };
}

void drainBackgroundWork()
{
    // Workers finish first, so that their results are already queued when the rounds below deliver
    // them; later rounds catch what earlier ones post.
    device::usbThread().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    // The probes' results arrive through queued signals and deferred deletes.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
}

// Call before QApplication is constructed, which reads the platform variable. Sizes are multiplied
// by the scale factor: 1920x1200 points at factor 2 give a 3840x2400 screen.
void useOffscreenScreen(QSize points, const QTemporaryDir& folder)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    QFile configuration(QDir(folder.path()).filePath(QStringLiteral("screens.json")));
    if (!configuration.open(QIODevice::WriteOnly))
        return;
    configuration.write(QStringLiteral(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": %1, "height": %2, )"
                                       R"("logicalDpi": 96}]})")
                            .arg(qRound(points.width() * scale))
                            .arg(qRound(points.height() * scale))
                            .toUtf8());
    configuration.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configuration.fileName()));
}

} // namespace installer::app

// tavrin-desktop-install PROGRAM_FOLDER PRINTER_NAME DEVICE_URI LOCATION
//
// The installation page's privileged step as a desktop user runs it, for tests that run this
// as that user: the values made from the printer's name, the install script made for the
// program installed in PROGRAM_FOLDER, run through that program's launcher (pkexec and the
// helper when the folder is root's own), then the queue looked up in the scheduler. Prints
// "installed: <lpstat's line>" and exits 0, or "failed: <kind>: <message>" and exits 1.

#include "system/install_script.h"
#include "system/installed_queue.h"
#include "system/privileged_runner.h"
#include "system/queue_name.h"
#include "system/system_profile.h"
#include "system/trusted_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

using namespace installer::system;

const char* kindName(InstallFailure::Kind kind)
{
    switch (kind) {
    case InstallFailure::Kind::usbDiscoveryFailed: return "usbDiscoveryFailed";
    case InstallFailure::Kind::printerAddFailed: return "printerAddFailed";
    case InstallFailure::Kind::printerNotConnectedToWiFi: return "printerNotConnectedToWiFi";
    case InstallFailure::Kind::adminPrivilegesRequired: return "adminPrivilegesRequired";
    case InstallFailure::Kind::systemError: return "systemError";
    }
    return "?";
}

int report(const Outcome<QString>& outcome)
{
    if (outcome.succeeded()) {
        std::printf("installed: %s\n", qPrintable(outcome.value()));
        return 0;
    }
    std::printf("failed: %s: %s\n", kindName(outcome.failure().kind), qPrintable(outcome.failure().message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: tavrin-desktop-install PROGRAM_FOLDER PRINTER_NAME DEVICE_URI LOCATION\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromUtf8(argv[2]);
    const InstallValues values{queueNameForPrinter(name), displayNameForPrinter(name), QString::fromUtf8(argv[3]),
                               QString::fromUtf8(argv[4])};
    const QDir resources(QDir(folder).filePath(QStringLiteral("Resources")));
    const InstallProfile profile = QCoro::waitFor(systemdProfileOfThisSystem());
    const QString script = installScriptFor(
        profile, {resources.filePath(descriptionFileName), resources.filePath(filterProgramName)}, values);
    const Outcome<QString> run = QCoro::waitFor(runPrivilegedScript({script, values}, privilegeLauncherFor(folder)));
    if (!run.succeeded())
        return report(run);
    return report(QCoro::waitFor(confirmInstalledQueue(values.queueName, values.deviceUri)));
}

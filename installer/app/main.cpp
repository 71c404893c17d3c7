#include "app/portable_printer_installer_app.h"
#include "look/theme.h"
#include "platform/application.h"
#include "platform/application_bundle.h"
#include "platform/desktop_integration.h"
#include "platform/quit_requests.h"
#include "platform/timed_wait.h"
#include "platform/worker_threads.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    using namespace installer;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Portable Printer Installer"));
    // Lets the desktop match the window to its desktop entry (and so to its icon and name).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::desktopEntryName));
    platform::loadTranslations(application, platform::ApplicationBundle::main());
    look::theme::apply(application);
    platform::applyWaitScaleFromEnvironment();
    platform::quitOnTerminationSignals();

    int status = 0;
    {
        app::PortablePrinterInstallerApp window;
        window.show();
        status = QApplication::exec();
    }
    // Ended by SIGTERM or SIGINT (once the installation it may have waited for was over): the
    // process ends by that signal, as it would have without the wait.
    if (const int signal = platform::terminationSignal()) {
        std::fflush(stdout);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    if (platform::backgroundWorkStillRunning()) {
        std::fflush(stdout);
        std::_Exit(status);
    }
    return status;
}

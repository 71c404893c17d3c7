#include "portable_printer_installer_app.h"

#include <application.h>
#include <theme.h>
#include <timed_wait.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Portable Printer Installer"));
    platform::theme::apply(application);
    platform::applyWaitScaleFromEnvironment();

    int status = 0;
    {
        PortablePrinterInstallerApp window;
        window.show();
        status = QApplication::exec();
    }
    if (platform::backgroundWorkStillRunning()) {
        std::fflush(stdout);
        std::_Exit(status);
    }
    return status;
}

#include "portable_printer_installer_app.h"

#include <application.h>
#include <theme.h>
#include <timed_wait.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs of the whole program that need not wait in real time (the road tests) shorten its timed
// pauses by this factor, a number from 0 to 1. Unset, the pauses are real.
constexpr char waitScaleVariable[] = "TAVRIN_INSTALLER_WAIT_SCALE";

void applyWaitScale()
{
    if (!qEnvironmentVariableIsSet(waitScaleVariable))
        return;
    bool valid = false;
    const double factor = qEnvironmentVariable(waitScaleVariable).toDouble(&valid);
    if (!valid || factor < 0 || factor > 1) {
        std::fprintf(stderr, "%s must be a number from 0 to 1; the pauses stay real\n", waitScaleVariable);
        return;
    }
    platform::replaceWaiter(platform::scaledWaiter(factor));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Portable Printer Installer"));
    platform::theme::apply(application);
    applyWaitScale();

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

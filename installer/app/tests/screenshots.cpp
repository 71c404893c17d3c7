// Writes a PNG of every page and state of the installer into the folder given as argument, in
// the desktop's palette or, with "dark" as second argument, in a dark one. QT_SCALE_FACTOR sets
// the device pixels per point.

#include "desktop_checks.h"
#include "view_test_support.h"

#include "installer_main_view.h"
#include "portable_printer_installer_app.h"
#include "step2_view.h"

#include <theme.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTest>

#include <cstdio>

using namespace testing_support;

namespace {

bool save(QWidget& widget, const QDir& folder, const QString& name)
{
    QTest::qWait(50); // lets layouts settle and deferred deletes run
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool wizardPages(const QDir& folder)
{
    const TemporaryBundle resources(requiredResourceFileNames());
    PortablePrinterInstallerApp window(resources.bundle());
    window.show();
    bool ok = save(window, folder, QStringLiteral("01-welcome"));
    window.findChild<QCheckBox*>()->setChecked(true);
    ok = save(window, folder, QStringLiteral("02-welcome-accepted")) && ok;

    const struct {
        InstallerStep step;
        const char* name;
    } laterSteps[] = {
        {InstallerStep::step3_configure, "06-connection-not-built"},
        {InstallerStep::step4_install, "07-installation-not-built"},
        {InstallerStep::step5_complete, "08-completion-not-built"},
    };
    for (const auto& later : laterSteps) {
        window.mainView()->state().setCurrentStep(later.step);
        ok = save(window, folder, QString::fromLatin1(later.name)) && ok;
    }
    return ok;
}

// The detection page is drawn in each of its states without being put on screen, so no probe
// of the machine's own USB bus changes the state under the picture.
bool detectionPage(const QDir& folder)
{
    Step2View page([]() -> QCoro::Task<> { co_return; });
    page.setWindowTitle(PortablePrinterInstallerApp::windowTitleText());
    bool ok = save(page, folder, QStringLiteral("03-detection-looking"));
    page.applyDetectionStatus(PrinterDetectionStatus::offline);
    ok = save(page, folder, QStringLiteral("04-detection-power-on")) && ok;
    page.applyDetectionStatus(PrinterDetectionStatus::connected);
    return save(page, folder, QStringLiteral("05-detection-detected")) && ok;
}

bool errorView(const QDir& folder, const QStringList& present, const QString& name)
{
    const TemporaryBundle resources(present);
    PortablePrinterInstallerApp window(resources.bundle());
    window.show();
    return save(window, folder, name);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2 && !(argc == 3 && qstrcmp(argv[2], "dark") == 0)) {
        std::fprintf(stderr, "usage: %s <folder> [dark]\n", argv[0]);
        return 2;
    }
    if (argc == 3)
        QApplication::setPalette(darkPalette());
    platform::theme::apply(application);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    const QStringList required = requiredResourceFileNames();
    bool ok = wizardPages(folder);
    ok = detectionPage(folder) && ok;
    ok = errorView(folder, {}, QStringLiteral("09-error-bundle-empty")) && ok;
    ok = errorView(folder, {required[0]}, QStringLiteral("10-error-filter-missing")) && ok;
    return ok ? 0 : 1;
}

// The installation page as root against a private scheduler and the simulated printer, with an
// older queue of the same name: a full or missing temporary folder, an lpadmin that refuses the
// queue or says yes and makes none, and a stopped scheduler each end on the failure page and
// leave the older queue as it was; a successful installation changes it in place. In a mount
// namespace of the test's own, for the small tmpfs and the stand-in lpadmin.

#include "app/step4_view.h"
#include "app/tests/view_test_support.h"
#include "app/wizard_state.h"
#include "cups/private_cupsd.h"
#include "desktop_user/private_mounts.h"
#include "look/theme.h"
#include "platform/timed_wait.h"
#include "tools/test_files.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace installer::app {

using namespace std::chrono_literals;
using tests::cups::PrivateCupsd;
using tests::usbsim::PrinterId;
using tests::usbsim::UsbSimulator;
namespace fs = std::filesystem;

namespace {

const QString queue = QStringLiteral("Tavrin_Portable_Printer");
const char* const lpadmin = "/usr/sbin/lpadmin";

std::string output(const tests::tools::ProcessResult& result)
{
    return std::string(result.out.begin(), result.out.end()) + result.err;
}

} // namespace

class Step4SystemTest : public QObject {
    Q_OBJECT
public:
    explicit Step4SystemTest(UsbSimulator& simulator) : simulator_(simulator) {}

private:
    // What the scheduler says of the queues: everything a failed installation must leave.
    std::string queues() const
    {
        return output(cupsd_->runTool({"lpstat", "-v"})) + output(cupsd_->runTool({"lpstat", "-l", "-p"})) +
               output(cupsd_->runTool({"lpstat", "-d"}));
    }

    void setVariable(const char* name, const QByteArray& value)
    {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

    // The page, installing at once as root with /bin/bash; returns when it has failed or moved on.
    std::unique_ptr<Step4View> install(std::chrono::milliseconds timeLimit = 120s)
    {
        auto page = std::make_unique<Step4View>(
            [this]() -> QCoro::Task<> {
                ++nextCalls_;
                co_return;
            },
            [](const QString&) {}, QStringLiteral("USB"), QString(), std::nullopt, WizardState::defaultPrinterName,
            InstallationSetup{platform::ApplicationBundle::main(), system::privilegeLauncher(true, {}), timeLimit});
        page->show();
        return page;
    }

    UsbSimulator& simulator_;
    std::optional<PrinterId> printer_;
    std::unique_ptr<PrivateCupsd> cupsd_;
    QTemporaryDir scratch_;
    QHash<QByteArray, std::optional<QByteArray>> saved_;
    std::vector<fs::path> mounts_;
    std::string olderQueue_;
    int nextCalls_ = 0;

private slots:
    void initTestCase()
    {
        platform::replaceWaiter([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    }

    void init()
    {
        printer_ = simulator_.addPrinter({});
        // The older installation's filter is in place already.
        const auto filter = platform::ApplicationBundle::main().urlForResource("tavrin-portable-printer-filter");
        QVERIFY(filter);
        cupsd_ = std::make_unique<PrivateCupsd>(tests::cups::CupsdOptions{.filters = {filter->toStdString()}});
        // The install script's tools reach the private scheduler; systemctl restarts it.
        for (const auto& [name, value] : cupsd_->clientEnvironment().variables())
            setVariable(name.c_str(), QByteArray::fromStdString(value));
        setVariable("CUPS_SERVERBIN", QByteArray::fromStdString((cupsd_->root() / "bin").string()));
        setVariable("PATH",
                    QByteArray::fromStdString(cupsd_->writeSystemctlStandIn().string()) + ':' + qgetenv("PATH"));
        const auto older = cupsd_->runTool({"lpadmin", "-p", queue.toStdString(), "-E", "-v", "socket://127.0.0.9:9100",
                                            "-P", TAVRIN_PPD, "-D", "Older queue", "-L", "Back office"});
        QCOMPARE(older.exitStatus, 0);
        olderQueue_ = queues();
        nextCalls_ = 0;
    }

    void cleanup()
    {
        for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount)
            tests::desktop_user::unmount(*mount);
        mounts_.clear();
        ::kill(cupsd_->pid(), SIGCONT);
        for (auto saved = saved_.begin(); saved != saved_.end(); ++saved) {
            if (saved.value())
                qputenv(saved.key().constData(), *saved.value());
            else
                qunsetenv(saved.key().constData());
        }
        saved_.clear();
        cupsd_.reset();
        simulator_.removePrinter(*printer_);
        drainBackgroundWork();
    }

    void aFailedInstallationLeavesTheOlderQueueAsItWas_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<QString>("description"); // a pattern of the failure's description
        QTest::newRow("temporary folder full")
            << QStringLiteral("full")
            << QStringLiteral("^Installation failed: Cannot write the install script "
                              ".*/tavrin_printer_install_[0-9]+\\.sh: No space left on device$");
        QTest::newRow("temporary folder missing")
            << QStringLiteral("missing")
            << QStringLiteral("^Installation failed: The temporary folder .*/missing does not exist$");
        QTest::newRow("lpadmin refuses the queue")
            << QStringLiteral("refusing")
            << QStringLiteral("^Failed to add printer: (.|\\n)*lpadmin: refused by the test$");
        QTest::newRow("lpadmin says yes and makes none")
            << QStringLiteral("pretending")
            << QStringLiteral(
                   "^Failed to add printer: The print queue Tavrin_Portable_Printer is not in the printing system "
                   "after the installation: it has the device URI socket://127.0.0.9:9100, not "
                   "usb://Tavrin/T220v\\?serial=TAV0000001$");
    }

    void aFailedInstallationLeavesTheOlderQueueAsItWas()
    {
        QFETCH(QString, world);
        QFETCH(QString, description);
        const fs::path scratch = scratch_.path().toStdString();
        if (world == QStringLiteral("full")) {
            const fs::path full = scratch / "full";
            fs::create_directory(full);
            tests::desktop_user::mountTmpfs(full, 64 * 1024);
            mounts_.push_back(full);
            tests::desktop_user::fillFileSystem(full);
            setVariable("TMPDIR", QByteArray::fromStdString(full.string()));
        } else if (world == QStringLiteral("missing")) {
            setVariable("TMPDIR", QByteArray::fromStdString((scratch / "missing").string()));
        } else {
            // lpadmin's stand-in answers for -p (and, pretending, for -d) and leaves the rest to the
            // real one.
            fs::copy_file(lpadmin, scratch / "real-lpadmin", fs::copy_options::overwrite_existing);
            const std::string answer =
                world == QStringLiteral("refusing") ? "echo 'lpadmin: refused by the test' >&2; exit 1" : "exit 0";
            const std::string answered = world == QStringLiteral("refusing") ? "-p" : "-[pd]";
            tests::tools::writeFileText(scratch / "lpadmin",
                                        "#!/bin/sh\ncase \"$1\" in " + answered + ") " + answer + " ;; esac\nexec '" +
                                            (scratch / "real-lpadmin").string() + "' \"$@\"\n",
                                        0755);
            tests::desktop_user::bindMount(scratch / "lpadmin", lpadmin);
            mounts_.push_back(lpadmin);
        }
        const auto page = install();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isInstalling(), 30000);
        QVERIFY(page->installationError());
        const QString shown = page->installationError()->errorDescription();
        QVERIFY2(QRegularExpression(description).match(shown).hasMatch(), qPrintable(shown));
        QCOMPARE(labelText(*page, QStringLiteral("errorDescription")), shown);
        QCOMPARE(nextCalls_, 0);
        QCOMPARE(QString::fromStdString(queues()), QString::fromStdString(olderQueue_));
    }

    // A scheduler that never answers: the page gives up at the time limit, and what the script
    // started goes with it.
    void aStoppedSchedulerEndsOnTheFailurePageAtTheTimeLimit()
    {
        QCOMPARE(::kill(cupsd_->pid(), SIGSTOP), 0);
        QElapsedTimer clock;
        clock.start();
        const auto page = install(2s);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isInstalling(), 30000);
        QVERIFY2(clock.elapsed() >= 1800 && clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(page->installationError()->errorDescription(),
                 QStringLiteral("Failed to add printer: The system did not answer within 2 seconds; the installation "
                                "was stopped."));
        QCOMPARE(page->waitingText(), QString());
        // No lpadmin of this installation is left waiting for the scheduler. Only this test's
        // processes count, known by its scheduler in their environment: other tests run lpadmin
        // with the same description file meanwhile.
        const QString ppd = *platform::ApplicationBundle::main().urlForResource("tavrin-portable-printer", "ppd");
        const QByteArray ours =
            "CUPS_SERVERROOT=" + QByteArray::fromStdString(cupsd_->clientEnvironment().value("CUPS_SERVERROOT"));
        for (const QString& process : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
            QFile environment("/proc/" + process + "/environ");
            if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(ours))
                continue;
            QFile commandLine("/proc/" + process + "/cmdline");
            if (commandLine.open(QIODevice::ReadOnly))
                QVERIFY(!commandLine.readAll().replace('\0', ' ').contains(QStringLiteral(" %1 ").arg(ppd).toUtf8()));
        }
        QCOMPARE(::kill(cupsd_->pid(), SIGCONT), 0);
        QCOMPARE(queues(), olderQueue_);
    }

    // The queue of the same name is changed in place: the new device, description file,
    // description and location, still one queue, now the default.
    void aSuccessfulInstallationChangesTheOlderQueueInPlace()
    {
        const auto page = install();
        QTRY_COMPARE_WITH_TIMEOUT(nextCalls_, 1, 30000);
        QCOMPARE(output(cupsd_->runTool({"lpstat", "-v"})),
                 std::string("device for Tavrin_Portable_Printer: usb://Tavrin/T220v?serial=TAV0000001\n"));
        const std::string details = output(cupsd_->runTool({"lpstat", "-l", "-p"}));
        QVERIFY2(details.find("\tDescription: Tavrin Portable Printer\n") != std::string::npos, details.c_str());
        QVERIFY2(details.find("\tLocation: USB Connection\n") != std::string::npos, details.c_str());
        QCOMPARE(output(cupsd_->runTool({"lpstat", "-d"})),
                 std::string("system default destination: Tavrin_Portable_Printer\n"));
    }
};

} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    if (::geteuid() != 0) {
        std::puts("needs root: a private scheduler and mounts of the test's own");
        return 77;
    }
    tests::desktop_user::enterPrivateMountNamespace();
    UsbSimulator::requireOrSkip();
    UsbSimulator simulator;
    QApplication application(argc, argv);
    installer::look::theme::apply(application);
    Step4SystemTest test(simulator);
    return QTest::qExec(&test, argc, argv);
}

#include "installer_step4_e2e_test.moc"

// The privileged runner with real processes: its outcomes, the private folder and file of the
// script under every umask, pkexec's refusals, the time limit, a launcher that cannot start,
// and the choice of launcher.

#include "system/privileged_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <sys/stat.h>

namespace installer::system {

using namespace std::chrono_literals;
using Elevation = LaunchCommand::Elevation;

namespace {

Outcome<QString> run(const QString& script, PrivilegeLauncher launcher = privilegeLauncher(true, {}),
                     std::chrono::milliseconds limit = privilegedRunTimeLimit, std::function<void()> onStarted = {})
{
    return QCoro::waitFor(runPrivilegedScript({script, {}, limit, std::move(onStarted)}, std::move(launcher)));
}

// A launcher that runs `shell` (the script's path as $1) as if it had the given elevation.
PrivilegeLauncher shellAs(Elevation elevation, const QString& shell)
{
    return [elevation, shell](const LaunchRequest& request) {
        return LaunchCommand{"/bin/bash", {"-c", shell, "launcher", request.scriptPath}, elevation};
    };
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(PrivilegedRunner, Outcomes)
{
    using Kind = InstallFailure::Kind;
    // On success only standard output is returned, and bytes that are not UTF-8 give an empty
    // text. On failure the message is standard output, a newline and standard error, or whichever
    // of the two is not empty; only when both are empty does it name the exit code.
    const struct {
        const char* script;
        bool succeeds;
        const char* text; // the output, or the failure's message
    } cases[] = {
        {"printf 'line one\\n  two  \\n'", true, "line one\n  two  \n"},
        {"true", true, ""},
        {"printf out; printf err >&2", true, "out"},
        {"printf '\\xff\\xfe'", true, ""},
        {"printf A; printf B >&2; exit 1", false, "A\nB"},
        {"printf B >&2; exit 1", false, "B"},
        {"printf A; exit 1", false, "A"},
        {"exit 1", false, "Installation script failed with exit code 1"},
        {"exit 7", false, "Installation script failed with exit code 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        testing::internal::CaptureStdout();
        const auto outcome = run(QString::fromUtf8(c.script));
        const std::string log = testing::internal::GetCapturedStdout();
        // Stops the test on a wrong outcome, because the lines below read the value or the failure
        // according to the expected one.
        ASSERT_EQ(outcome.succeeded(), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(outcome.value(), QString::fromUtf8(c.text));
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(outcome.failure(), (InstallFailure{Kind::printerAddFailed, QString::fromUtf8(c.text)}));
            // A message of two lines is logged as it stands, so the case with A and B gives
            // "Script execution failed: A\nB\n".
            EXPECT_EQ(log, std::string("Script execution failed: ") + c.text + "\n");
        }
    }
}

// The helper runs only a script of the asking user's own that nobody else may change, in a
// folder only that user can enter: under any umask the runner makes them so.
TEST(PrivilegedRunner, TheScriptIsPrivateWhateverTheUmaskAndIsGoneAfterTheRun)
{
    QTemporaryDir record;
    const QString seen = record.filePath("seen");
    const QString script = QStringLiteral("exit 0\n# Bob's \"Shop\" $(x)\n");
    const mode_t saved = ::umask(0);
    for (const mode_t mask : {00u, 02u, 07u, 022u, 027u, 077u}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // The launcher notes the modes of the folder and the file, the file's path and text,
        // then runs the script.
        const auto noting =
            shellAs(Elevation::none, "stat -c %a \"$(dirname \"$1\")\" \"$1\" > '" + seen + "'; echo \"$1\" >> '" +
                                         seen + "'; cat \"$1\" >> '" + seen + "'; exec /bin/bash \"$1\"");
        const auto outcome = run(script, noting);
        EXPECT_TRUE(outcome.succeeded());
        const QStringList lines = fileText(seen).split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], "700");
        EXPECT_EQ(lines[1], "700");
        EXPECT_EQ(lines.mid(3).join('\n'), script);
        const QFileInfo file(lines[2]);
        EXPECT_TRUE(QRegularExpression("^tavrin_printer_install_[0-9]{10,}\\.sh$").match(file.fileName()).hasMatch())
            << file.fileName().toStdString();
        EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(QFileInfo::exists(file.absolutePath()));
    }
    ::umask(saved);
}

// Qt names no temporary folder for a $TMPDIR that does not exist; the script then goes nowhere
// (not into the working folder) and nothing runs.
TEST(PrivilegedRunner, AMissingTemporaryFolderRunsNothing)
{
    QTemporaryDir working;
    const QString savedFolder = QDir::currentPath();
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    QDir::setCurrent(working.path());
    qputenv("TMPDIR", working.filePath("missing").toUtf8());
    const auto outcome = run("touch ran", shellAs(Elevation::none, "exec /bin/bash \"$1\""));
    qputenv("TMPDIR", savedTemporary);
    QDir::setCurrent(savedFolder);
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure(),
              (InstallFailure{InstallFailure::Kind::systemError,
                              "The temporary folder " + working.filePath("missing") + " does not exist"}));
    EXPECT_EQ(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(PrivilegedRunner, PkexecsOwnRefusalsNeedAdministratorRights)
{
    using Kind = InstallFailure::Kind;
    const struct {
        Elevation elevation;
        int status;
        Kind kind;
    } cases[] = {
        {Elevation::pkexec, 126, Kind::adminPrivilegesRequired},
        {Elevation::pkexec, 127, Kind::adminPrivilegesRequired},
        {Elevation::pkexecHelper, 126, Kind::adminPrivilegesRequired},
        {Elevation::pkexecHelper, 127, Kind::adminPrivilegesRequired},
        {Elevation::pkexec, 1, Kind::printerAddFailed},
        // As root the status is the script's own: a command it could not find.
        {Elevation::none, 127, Kind::printerAddFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.elevation) << " " << c.status);
        testing::internal::CaptureStdout();
        const auto outcome = run("true", shellAs(c.elevation, QStringLiteral("exit %1").arg(c.status)));
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.failure().kind, c.kind);
        if (c.kind == Kind::adminPrivilegesRequired) {
            EXPECT_EQ(log, "Administrator rights not given (pkexec status " + std::to_string(c.status) + ")\n");
        }
    }
}

// The time limit stops this program's own run with the programs it started; the helper's own
// stop (status 124) reads the same.
TEST(PrivilegedRunner, ARunPastTheTimeLimitIsStoppedAndSaysTheSystemDidNotAnswer)
{
    QTemporaryDir record;
    const QString pidFile = record.filePath("pid");
    const QString message = "The system did not answer within 1 seconds; the installation was stopped.";
    const struct {
        const char* name;
        PrivilegeLauncher launcher;
    } cases[] = {
        {"own run", shellAs(Elevation::none, "sleep 30 & echo $! > '" + pidFile + "'; wait")},
        {"helper's stop", shellAs(Elevation::pkexecHelper, "echo stopped >&2; exit 124")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pidFile);
        QElapsedTimer clock;
        clock.start();
        testing::internal::CaptureStdout();
        const auto outcome = run("true", c.launcher, 300ms);
        testing::internal::GetCapturedStdout();
        EXPECT_LT(clock.elapsed(), 10'000);
        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.failure(), (InstallFailure{InstallFailure::Kind::printerAddFailed, message}));
        const QString started = fileText(pidFile).trimmed();
        if (!started.isEmpty()) {
            // The sleep went with the run: gone, or a zombie until its new parent reaps it. A
            // killed process ends when it next runs, which on a busy machine takes a moment.
            QString state;
            const auto ended = [&] {
                state = fileText("/proc/" + started + "/stat");
                return state.isEmpty() || state.section(' ', 2, 2) == "Z";
            };
            QElapsedTimer dying;
            dying.start();
            while (!ended() && dying.elapsed() < 5000)
                QThread::msleep(10);
            EXPECT_TRUE(ended()) << state.toStdString();
        }
    }
}

// Through pkexec the run has begun once the script writes (the password was given); as root at
// once.
TEST(PrivilegedRunner, TheRunStartsWithItsFirstOutputThroughPkexec)
{
    const struct {
        Elevation elevation;
        const char* shell;
        int starts;
    } cases[] = {
        {Elevation::pkexec, "exit 0", 0},
        {Elevation::pkexecHelper, "echo one; sleep 0.1; echo two; echo three >&2", 1},
        {Elevation::none, "exit 0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        int starts = 0;
        run("true", shellAs(c.elevation, c.shell), privilegedRunTimeLimit, [&starts] { ++starts; });
        EXPECT_EQ(starts, c.starts);
    }
}

TEST(PrivilegedRunner, ALauncherThatCannotStartNeedsAdministratorRights)
{
    QString scriptPath;
    const PrivilegeLauncher missing = [&](const LaunchRequest& request) {
        scriptPath = request.scriptPath;
        return LaunchCommand{"/nonexistent/pkexec", {request.scriptPath}, Elevation::pkexec};
    };
    testing::internal::CaptureStdout();
    const auto outcome = run("exit 0", missing);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure().kind, InstallFailure::Kind::adminPrivilegesRequired);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(log.rfind("Failed to launch pkexec: ", 0), 0u) << log;
    EXPECT_FALSE(scriptPath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(scriptPath));
}

TEST(PrivilegedRunner, TheLauncherFollowsTheUserAndTheHelper)
{
    const QString script = "/tmp/tavrin-installer-x/tavrin_printer_install_1.sh";
    const QString helper = "/usr/lib/tavrin-portable-printer-installer/tavrin-printer-install-helper";
    const InstallValues values{"Shop_Labels", "Shop Labels", "usb://Tavrin/T220v?serial=1", "USB Connection"};
    const QStringList helperArguments{helper,        "--time-limit",   "90",
                                      "--queue",     "Shop_Labels",    "--description",
                                      "Shop Labels", "--device-uri",   "usb://Tavrin/T220v?serial=1",
                                      "--location",  "USB Connection", "--script",
                                      script};
    const struct {
        bool root;
        QString helper;
        LaunchCommand command;
    } cases[] = {
        {true, helper, {"/bin/bash", {script}, Elevation::none}},
        {true, {}, {"/bin/bash", {script}, Elevation::none}},
        {false, helper, {"pkexec", helperArguments, Elevation::pkexecHelper}},
        {false, {}, {"pkexec", {"/bin/bash", script}, Elevation::pkexec}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(privilegeLauncher(c.root, c.helper)({script, values, 90s}), c.command)
            << c.root << " " << c.helper.toStdString();
    }
    // The helper takes 1 to 120 seconds.
    EXPECT_EQ(privilegeLauncher(false, helper)({script, values, 600s}).arguments[2], "120");
    EXPECT_EQ(privilegeLauncher(false, helper)({script, values, 0s}).arguments[2], "1");
}

TEST(PrivilegedRunner, ThePolkitActionShowsTheInstallersPrompt)
{
    QFile action(QStringLiteral(TAVRIN_POLKIT_ACTION_TEMPLATE));
    ASSERT_TRUE(action.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(action.readAll());
    EXPECT_TRUE(text.contains("<message>Tavrin Portable Printer Installer needs administrator access to install the "
                              "printer driver and configure the system printer settings.</message>"));
    EXPECT_EQ(text.count(">auth_admin<"), 3) << "an administrator's password, every time";
    EXPECT_TRUE(text.contains(">@HELPER_PATH@<"));
}

} // namespace installer::system

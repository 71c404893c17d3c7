// The privileged runner with real processes: its outcomes, the private folder of the script
// file, a launcher that cannot start, and the choice of launcher.

#include "privileged_runner.h"

#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace installer_system;

namespace {

// The default launcher is the one for root without a helper, which runs the script with /bin/bash
// directly, so these tests ask for no password.
Outcome<QString> run(const QString& script, PrivilegeLauncher launcher = privilegeLauncher(true, {}))
{
    return QCoro::waitFor(runPrivilegedScript(script, std::move(launcher)));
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

TEST(PrivilegedRunner, TheScriptLivesInAFreshPrivateFolderAndIsGoneAfterTheRun)
{
    // The notes go to a folder of the test's own, because the script's folder must be gone by the
    // time they are read.
    QTemporaryDir record;
    const QString seen = record.filePath("seen");
    for (const char* ending : {"exit 0", "exit 1"}) {
        SCOPED_TRACE(ending);
        // The launcher notes the folder's mode and the file, then runs the script.
        const PrivilegeLauncher noting = [&](const QString& scriptPath) {
            // After -c and its text, bash takes "launcher" as $0, the script as $1 and the notes
            // file as $2. The first write truncates the file and the second appends, so each round
            // leaves exactly two lines. Without its execute bit the script would not run, and the
            // "exit 0" round would fail.
            return LaunchCommand{"/bin/bash",
                                 {"-c", "stat -c %a \"$(dirname \"$1\")\" > \"$2\"; echo \"$1\" >> \"$2\"; "
                                        "test -x \"$1\" && exec /bin/bash \"$1\"",
                                  "launcher", scriptPath, seen}};
        };
        const auto outcome = run(QString::fromLatin1(ending), noting);
        EXPECT_EQ(outcome.succeeded(), std::string(ending) == "exit 0");
        QFile file(seen);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split('\n');
        // Both lines are indexed below, so a launcher that noted less must stop the test here.
        ASSERT_EQ(lines.size(), 2);
        // Mode 700 keeps other users from replacing the script between its writing and its run
        // with administrator rights.
        EXPECT_EQ(lines[0], "700");
        const QFileInfo script(lines[1]);
        // The number has at least ten digits, as the seconds since 1970 do.
        EXPECT_TRUE(QRegularExpression("^tavrin_printer_install_[0-9]{10,}\\.sh$").match(script.fileName()).hasMatch())
            << script.fileName().toStdString();
        // The private folder lies directly in the temporary folder, with no level between them.
        EXPECT_EQ(QFileInfo(script.absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_FALSE(script.exists());
        // The folder must go along with the file, after a failing script as well as after a good
        // one.
        EXPECT_FALSE(QFileInfo::exists(script.absolutePath()));
    }
}

TEST(PrivilegedRunner, ALauncherThatCannotStartNeedsAdministratorRights)
{
    // Keeps the path handed to the launcher, so that the test can show afterwards that the
    // launcher was asked and that the file was still removed.
    QString scriptPath;
    const PrivilegeLauncher missing = [&](const QString& path) {
        scriptPath = path;
        return LaunchCommand{"/nonexistent/pkexec", {path}};
    };
    testing::internal::CaptureStdout();
    const auto outcome = run("exit 0", missing);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure().kind, InstallFailure::Kind::adminPrivilegesRequired);
    // Exactly one line is logged, so the start failure is not reported a second time as a failed
    // script.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // The log gives only the last part of the program's path: /nonexistent/pkexec appears as
    // pkexec.
    EXPECT_EQ(log.rfind("Failed to launch pkexec: ", 0), 0u) << log;
    EXPECT_FALSE(scriptPath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(scriptPath));
}

TEST(PrivilegedRunner, TheLauncherFollowsTheUserAndTheHelper)
{
    const QString script = "/tmp/tavrin-installer-x/tavrin_printer_install_1.sh";
    const QString helper = "/usr/lib/tavrin-portable-printer-installer/tavrin-printer-install-helper";
    // Root runs the script with bash whether or not there is a helper. Other users go through
    // pkexec, with the helper as the program if its path is given and /bin/bash if it is empty.
    const struct {
        bool root;
        QString helper;
        LaunchCommand command;
    } cases[] = {
        {true, helper, {"/bin/bash", {script}}},
        {true, {}, {"/bin/bash", {script}}},
        {false, helper, {"pkexec", {helper, script}}},
        {false, {}, {"pkexec", {"/bin/bash", script}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(privilegeLauncher(c.root, c.helper)(script), c.command) << c.root << " " << c.helper.toStdString();
}

TEST(PrivilegedRunner, ThePolkitActionShowsTheInstallersPrompt)
{
    QFile action(QStringLiteral(TAVRIN_POLKIT_ACTION_TEMPLATE));
    ASSERT_TRUE(action.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(action.readAll());
    // The prompt is looked for exactly as the code holds it, so a change of wording must be made
    // in both places.
    EXPECT_TRUE(text.contains("<message>" + administratorPromptText + "</message>"));
    // The angle bracket after auth_admin excludes auth_admin_keep, which would let polkit remember
    // the authorization for a while.
    EXPECT_EQ(text.count(">auth_admin<"), 3) << "an administrator's password, every time";
    EXPECT_TRUE(text.contains(">@HELPER_PATH@<"));
}

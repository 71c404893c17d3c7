// The install script as text: both profiles against golden files, the queue-creation
// arguments, the shell words, and the launchd profile's AppleScript statement.

#include "install_script.h"
#include "privileged_runner.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace installer_system;

namespace {

QString golden(const char* name)
{
    QFile file(QStringLiteral(TAVRIN_GOLDEN_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

QString goldenScript(const InstallProfile& profile)
{
    const QString resources = QStringLiteral("/opt/Tavrin Installer/Resources/");
    const QString queue = QStringLiteral("Bob_s_Printer");
    return installScript(profile, resources + QStringLiteral("tavrin-portable-printer-filter"), queue,
                         queueCreationArguments(queue, QStringLiteral("usb://Tavrin/T220v?serial=TAV0000001"),
                                                resources + QStringLiteral("tavrin-portable-printer.ppd"),
                                                QStringLiteral("Bob's Printer"), QStringLiteral("USB Connection")));
}

} // namespace

TEST(InstallScript, EachProfileGivesItsGoldenText)
{
    const struct {
        const char* file;
        InstallProfile profile;
    } profiles[] = {
        {"install-script-systemd.sh", systemdProfile(QStringLiteral("/usr/lib/cups"))},
        {"install-script-launchd.sh", launchdProfile()},
    };
    for (const auto& [file, profile] : profiles) {
        const QString script = goldenScript(profile);
        EXPECT_EQ(script, golden(file)) << file;
        EXPECT_EQ(script.count(u'\n'), 32) << file;
        EXPECT_FALSE(script.endsWith(u'\n')) << file;
    }
}

TEST(InstallScript, QueueCreationArgumentsInLpadminsOrder)
{
    const QStringList expected{"-p", "Q", "-E", "-v", "usb://x", "-P", "/a.ppd", "-D", "Shown", "-L", "Here"};
    EXPECT_EQ(queueCreationArguments("Q", "usb://x", "/a.ppd", "Shown", "Here"), expected);
}

TEST(InstallScript, ShellWords)
{
    const struct {
        const char* value;
        const char* word;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$(x) `y` \\ \"z\"\n#*", "'$(x) `y` \\ \"z\"\n#*'"},
    };
    for (const auto& [value, word] : cases)
        EXPECT_EQ(shellWord(QString::fromUtf8(value)), QString::fromUtf8(word)) << value;
}

TEST(InstallScript, TheFilterGoesToTheServerBinFilterFolder)
{
    EXPECT_EQ(systemdProfile(QStringLiteral("/tmp/t/bin")).filterInstallPath,
              QStringLiteral("/tmp/t/bin/filter/tavrin-portable-printer-filter"));
    EXPECT_EQ(systemdProfile(QStringLiteral("/usr/lib/cups/")).filterInstallPath,
              QStringLiteral("/usr/lib/cups/filter/tavrin-portable-printer-filter"));
}

TEST(InstallScript, TheLaunchdStatementKeepsThePathOneWordInsideItsString)
{
    const QString path = QStringLiteral("/Users/Bob O'Neil/tmp/a \"b\" \\c/") + installScriptFileName(1700000000);
    EXPECT_EQ(appleScriptStatement(path), golden("osascript-statement.txt"));
    const LaunchCommand command = osascriptCommand(path);
    EXPECT_EQ(command.program, QStringLiteral("/usr/bin/osascript"));
    EXPECT_EQ(command.arguments, (QStringList{QStringLiteral("-e"), appleScriptStatement(path)}));
}

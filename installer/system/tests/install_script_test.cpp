// The install script as text: this system's profile against its golden file, the
// queue-creation arguments and the shell words.

#include "system/install_script.h"

#include <QFile>
#include <gtest/gtest.h>

namespace installer::system {

namespace {

QString golden(const char* name)
{
    QFile file(QStringLiteral(TAVRIN_GOLDEN_DIR "/") + QString::fromLatin1(name));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
    // missing file fails the test here and yields an empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

QString goldenScript(const InstallProfile& profile)
{
    // The space in this path and the apostrophe in the display name make the golden text cover
    // quoting.
    const QString resources = QStringLiteral("/opt/Tavrin Installer/Resources/");
    const QString queue = QStringLiteral("Bob_s_Printer");
    return installScript(profile, resources + QStringLiteral("tavrin-portable-printer-filter"), queue,
                         queueCreationArguments(queue, QStringLiteral("usb://Tavrin/T220v?serial=TAV0000001"),
                                                resources + QStringLiteral("tavrin-portable-printer.ppd"),
                                                QStringLiteral("Bob's Printer"), QStringLiteral("USB Connection")));
}

} // namespace

TEST(InstallScript, TheProfileGivesItsGoldenText)
{
    const QString script = goldenScript(systemdProfile(QStringLiteral("/usr/lib/cups")));
    EXPECT_EQ(script, golden("install-script-systemd.sh"));
    // 32 line breaks and none at the end make 33 lines. This holds the text in place even if the
    // golden file is changed along with it.
    EXPECT_EQ(script.count(u'\n'), 32);
    EXPECT_FALSE(script.endsWith(u'\n'));
}

TEST(InstallScript, QueueCreationArgumentsInLpadminsOrder)
{
    // The place of "-E" matters: after "-p" it enables the queue, while before it lpadmin takes it
    // as a request for encryption.
    const QStringList expected{"-p", "Q", "-E", "-v", "usb://x", "-P", "/a.ppd", "-D", "Shown", "-L", "Here"};
    EXPECT_EQ(queueCreationArguments("Q", "usb://x", "/a.ppd", "Shown", "Here"), expected);
}

TEST(InstallScript, ShellWords)
{
    // Inside single quotes the shell treats everything but the quote itself literally. A quote
    // therefore closes the word, adds an escaped quote and opens it again: it's becomes 'it', \'
    // and 's'.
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
    // A trailing slash in the folder must not double up in the path.
    EXPECT_EQ(systemdProfile(QStringLiteral("/usr/lib/cups/")).filterInstallPath,
              QStringLiteral("/usr/lib/cups/filter/tavrin-portable-printer-filter"));
}

} // namespace installer::system

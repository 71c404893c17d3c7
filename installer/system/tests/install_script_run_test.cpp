// The install script run by the real bash with stand-ins for lpadmin, lpstat and systemctl
// that record their arguments: values holding quotes, command substitutions, separators and
// line breaks reach each tool unchanged as one argument and run nothing, and the script stops
// or goes on after each tool's failure as it should.

#include "system/install_script.h"
#include "system/privileged_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

namespace installer::system {

namespace {

using Call = QStringList; // the tool's name, then its arguments

// A folder of stand-in tools put first in PATH while the sandbox lives. Each records its call
// (NUL-separated arguments, one file per call, in order) and fails when its name and first
// argument are listed with fail().
class ToolSandbox {
public:
    ToolSandbox() : tools_(root_.filePath("tools")), calls_(root_.filePath("calls"))
    {
        QDir(root_.path()).mkpath("tools");
        QDir(root_.path()).mkpath("calls");
        // The number of files already there names the next one: 000, then 001, so sorting by name
        // gives the order of calls. This relies on the tools running one after another. The call
        // is recorded before the failure check, so failed calls are listed too. grep wants the
        // whole line to match literally, and a missing list counts as no match.
        const QString record =
            QStringLiteral("#!/bin/bash\n"
                           "n=$(ls '%1' | wc -l)\n"
                           "printf '%s\\0' \"$@\" > \"%1/$(printf %03d \"$n\")\"\n"
                           "if grep -qxF -- \"$1 $2\" '%2' 2>/dev/null; then echo \"$1 failed\" >&2; exit 4; fi\n")
                .arg(calls_, root_.filePath("failing"));
        write(tools_ + "/record", record);
        // Each tool is a small wrapper that puts its own name in front of its arguments. That
        // makes "$1 $2" in the recorder read, for example, "lpadmin -p", the form fail() expects.
        for (const char* tool : {"lpadmin", "lpstat", "systemctl"})
            write(tools_ + "/" + tool, QStringLiteral("#!/bin/bash\nexec '%1/record' %2 \"$@\"\n").arg(tools_, tool));
        // The environment belongs to the whole process, so the old value is kept for the
        // destructor. Left in place, the change would reach later tests.
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", (tools_ + ":").toUtf8() + savedPath_);
    }
    ~ToolSandbox() { qputenv("PATH", savedPath_); }

    QString path(const QString& name) const { return root_.filePath(name); }
    InstallProfile profile(const QString& installPath) const
    {
        // lpadmin is given by its full path, whereas the systemctl commands are found through
        // PATH. With "&&", start runs only after a successful stop.
        return {installPath, tools_ + "/lpadmin", QStringLiteral("systemctl stop cups && systemctl start cups")};
    }

    void fail(const QString& toolAndFirstArgument)
    {
        QFile list(root_.filePath("failing"));
        list.open(QIODevice::Append);
        list.write(toolAndFirstArgument.toUtf8() + "\n");
    }

    QList<Call> calls() const
    {
        QList<Call> calls;
        const QDir folder(calls_);
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            file.open(QIODevice::ReadOnly);
            QByteArray data = file.readAll();
            // Each argument ends in a NUL, so the last one is dropped before splitting, or every
            // call would gain an empty argument. A genuinely empty last argument survives: "-p",
            // NUL, NUL becomes "-p", NUL, which splits into "-p" and "".
            data.chop(1);
            Call call;
            for (const QByteArray& argument : data.split('\0'))
                call.append(QString::fromUtf8(argument));
            calls.append(call);
        }
        return calls;
    }

    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    // Must stay ahead of tools_ and calls_, whose initialisers use it. The folder is deleted after
    // the destructor's body, when PATH no longer points into it.
    QTemporaryDir root_;
    QString tools_;
    QString calls_;
    QByteArray savedPath_;
};

Outcome<QString> runAsRoot(const QString& script)
{
    // waitFor blocks until the coroutine has finished, so the tests can stay plain functions.
    return QCoro::waitFor(runPrivilegedScript({script, {}}, privilegeLauncher(true, {})));
}

} // namespace

TEST(InstallScriptRun, EveryValueArrivesAsOneUnchangedArgumentAndRunsNothing)
{
    // Each value goes wrong in its own way if a quote is missing: "*" would become file names, the
    // empty one would vanish from the arguments, and "'; touch CANARY; '" would close a
    // single-quoted word that does not escape quotes.
    const char* values[] = {
        "Bob's \"Shop\"",
        "$(touch CANARY)",
        "`touch CANARY`",
        "a; touch CANARY",
        "x\ntouch CANARY\n",
        "# not a comment",
        "*",
        "a/b",
        "'; touch CANARY; '",
        "\\' \\\" \\",
        "$HOME ${PATH} $'\\n'",
        "a && touch CANARY || touch CANARY",
        "",
    };
    for (const char* raw : values) {
        SCOPED_TRACE(raw);
        // A new sandbox per value, so the recorded calls start empty again.
        const ToolSandbox sandbox;
        const QString value = QString::fromUtf8(raw);
        // "a/b" would name a file inside another folder and the empty value names none, so these
        // two use plain names for the filter's paths.
        const bool fileName = !value.isEmpty() && !value.contains(u'/');
        // The filter's own paths carry the value too, where a file name can hold it.
        const QString source = sandbox.path(fileName ? value : QStringLiteral("filter"));
        ToolSandbox::write(source, QStringLiteral("filter program"));
        // The space means the install path needs quoting even when the value itself is harmless.
        QDir(sandbox.path({})).mkpath(QStringLiteral("server bin/filter"));
        const QString installPath =
            sandbox.path(QStringLiteral("server bin/filter/") + (fileName ? value : "installed"));

        // The same value fills all five places, so an unquoted one shows up wherever it is.
        const QStringList arguments = queueCreationArguments(value, value, value, value, value);
        const auto outcome = runAsRoot(installScript(sandbox.profile(installPath), source, value, arguments));

        ASSERT_TRUE(outcome.succeeded()) << outcome.failure().message.toStdString();
        const QList<Call> expected{
            Call{"lpadmin"} + arguments,       Call{"lpadmin", "-d", value},       Call{"lpstat", "-p", value},
            Call{"systemctl", "stop", "cups"}, Call{"systemctl", "start", "cups"},
        };
        EXPECT_EQ(sandbox.calls(), expected);
        QFile installed(installPath);
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        EXPECT_EQ(installed.readAll(), "filter program");
        struct stat entry {};
        ASSERT_EQ(::stat(QFile::encodeName(installPath).constData(), &entry), 0);
        // The source was written with mode 0700, so 0755 shows that the script sets the mode
        // itself rather than keeping the source's.
        EXPECT_EQ(entry.st_mode & 07777, 0755u);
        // The commands name CANARY without a folder, so it would appear in the script's working
        // directory. The current and the home folder are both checked.
        EXPECT_FALSE(QFileInfo::exists("CANARY")) << "a value ran as a command";
        EXPECT_FALSE(QFileInfo::exists(QDir::home().filePath("CANARY")));
        // Removed so that one value's failure is not reported again for the next.
        QFile::remove("CANARY");
    }
}

TEST(InstallScriptRun, StopsOnlyWhereAFailureMatters)
{
    const QString queue = QStringLiteral("Q");
    const QStringList arguments = queueCreationArguments(queue, "usb://x", "/a.ppd", "Shown", "Here");
    const Call create = Call{"lpadmin"} + arguments;
    const Call setDefault{"lpadmin", "-d", queue};
    const Call list{"lpstat", "-p", queue};
    const Call stop{"systemctl", "stop", "cups"};
    const Call start{"systemctl", "start", "cups"};
    // The recorded calls show where the script stopped. A failed "lpadmin -p" ends it after one
    // call, while a failed "-d" or lpstat leaves all five. If stop fails, "&&" skips start and the
    // run still succeeds; if start fails, the run fails with it.
    const struct {
        const char* failing; // tool and first argument; "cp" removes the filter's source
        bool succeeds;
        QList<Call> calls;
        const char* output; // in the output (success) or the failure's message
    } cases[] = {
        {"lpadmin -p", false, {create}, "lpadmin failed"},
        {"lpadmin -d", true, {create, setDefault, list, stop, start}, "Could not set as default printer"},
        {"lpstat -p", true, {create, setDefault, list, stop, start}, "Warning: Printer verification failed"},
        {"systemctl stop", true, {create, setDefault, list, stop}, "Printer installation completed successfully"},
        {"systemctl start", false, {create, setDefault, list, stop, start}, "systemctl failed"},
        {"cp", false, {}, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        ToolSandbox sandbox;
        const QString failing = QString::fromLatin1(c.failing);
        const QString source = sandbox.path("filter");
        if (failing != "cp")
            ToolSandbox::write(source, "filter program");
        // For "cp" this has no effect, as no recorded call reads just "cp". That case fails
        // because the source file was not written, so the copy has nothing to read.
        sandbox.fail(failing);
        const auto outcome =
            runAsRoot(installScript(sandbox.profile(sandbox.path("installed")), source, queue, arguments));
        EXPECT_EQ(outcome.succeeded(), c.succeeds);
        EXPECT_EQ(sandbox.calls(), c.calls);
        const QString text = outcome.succeeded() ? outcome.value() : outcome.failure().message;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.output))) << text.toStdString();
        if (!outcome.succeeded()) {
            // Even a restart that fails after the queue was created is reported under this kind.
            EXPECT_EQ(outcome.failure().kind, InstallFailure::Kind::printerAddFailed);
        }
    }
}

} // namespace installer::system

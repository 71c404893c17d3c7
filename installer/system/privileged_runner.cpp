/*
 * Takes a script's text through a file on disk to a finished run with raised rights, and turns
 * each way that can end into an Outcome. The launcher is only a function from a script path to a
 * command, so the choice between root, helper and plain pkexec is made before the run and a caller
 * can pass another one. The temporary folder is a local of the coroutine: it outlasts both awaited
 * processes and goes away at every return.
 */
#include "privileged_runner.h"

#include "install_script.h"
#include "process_runner.h"

#include <diagnostics.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <unistd.h>

namespace installer_system {

namespace {

const QString bash = QStringLiteral("/bin/bash");
const QString pkexec = QStringLiteral("pkexec");

// Text that is not valid UTF-8 counts as empty.
QString strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call. The decoder converts only when its result becomes a QString, so hasError()
    // has a meaning only after that line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        text.clear();
    return text;
}

QString failureMessage(const QString& standardOutput, const QString& standardError, int exitCode)
{
    QStringList parts;
    for (const QString& part : {standardOutput, standardError}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    // A command ended by a signal has exit code -1 in its ProcessResult, so with no output the
    // message then ends in "exit code -1".
    if (parts.isEmpty())
        return QStringLiteral("Installation script failed with exit code %1").arg(exitCode);
    return parts.join(u'\n');
}

QString appleScriptString(const QString& text)
{
    QString escaped = text;
    // Backslashes go first. For a"b this gives a\"b; in the other order the backslash put before
    // the quote would itself be doubled and the quote would end the string early.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

PrivilegeLauncher privilegeLauncher(bool runningAsRoot, const QString& helperPath)
{
    if (runningAsRoot)
        return [](const QString& scriptPath) { return LaunchCommand{bash, {scriptPath}}; };
    // The path is captured by value because the launcher outlives this call.
    if (!helperPath.isEmpty())
        return [helperPath](const QString& scriptPath) { return LaunchCommand{pkexec, {helperPath, scriptPath}}; };
    return [](const QString& scriptPath) { return LaunchCommand{pkexec, {bash, scriptPath}}; };
}

PrivilegeLauncher privilegeLauncherOfThisProcess()
{
    const QFileInfo helper(QDir(QCoreApplication::applicationDirPath()).filePath(installHelperName));
    // A folder or a file without execute permission counts as no helper, and the empty path then
    // selects pkexec with bash.
    const bool helperThere = helper.isFile() && helper.isExecutable();
    return privilegeLauncher(::geteuid() == 0, helperThere ? helper.absoluteFilePath() : QString());
}

QString appleScriptStatement(const QString& scriptPath)
{
    // Two layers of quoting, undone from the outside in: AppleScript reads its string first, then
    // the shell reads the word inside it. Both values go in through one arg() call, so a "%2"
    // within the path is not taken for a placeholder.
    return QStringLiteral("do shell script %1 with administrator privileges with prompt %2")
        .arg(appleScriptString(shellWord(scriptPath)), appleScriptString(administratorPromptText));
}

LaunchCommand osascriptCommand(const QString& scriptPath)
{
    return {QStringLiteral("/usr/bin/osascript"), {QStringLiteral("-e"), appleScriptStatement(scriptPath)}};
}

QString installScriptFileName(qint64 secondsSinceEpoch)
{
    return QStringLiteral("tavrin_printer_install_%1.sh").arg(secondsSinceEpoch);
}

QCoro::Task<Outcome<QString>> runPrivilegedScript(QString scriptText, PrivilegeLauncher launcher)
{
    // A folder of the user's own (mode 0700, made fresh): nobody else can put another script
    // in the file's place between its writing and the privileged run.
    const QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("tavrin-installer-XXXXXX")));
    if (!folder.isValid())
        co_return InstallFailure{InstallFailure::Kind::systemError, folder.errorString()};
    const QString path =
        folder.filePath(installScriptFileName(QDateTime::currentSecsSinceEpoch()));

    // The text goes to a temporary file that commit() renames, so the script's name never stands
    // for a half-written script.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(scriptText.toUtf8()) < 0 || !file.commit())
        co_return InstallFailure{InstallFailure::Kind::systemError, file.errorString()};

    ProcessRequest permissionChange;
    permissionChange.program = QStringLiteral("/bin/chmod");
    permissionChange.arguments = QStringList{QStringLiteral("+x"), path};
    permissionChange.output = ProcessRequest::Output::forwarded;
    auto changing = runProcess(std::move(permissionChange));
    const ProcessResult permission = co_await std::move(changing);
    if (!permission.started)
        co_return InstallFailure{InstallFailure::Kind::systemError, permission.startError};

    const LaunchCommand command = launcher(path);
    ProcessRequest privilegedRun;
    privilegedRun.program = command.program;
    privilegedRun.arguments = command.arguments;
    auto running = runProcess(std::move(privilegedRun));
    const ProcessResult run = co_await std::move(running);
    // Removed before the result is looked at, so the script goes on success, on failure and after
    // a failed launch alike.
    QFile::remove(path);

    // A dismissed password dialog is not this case: pkexec did start then and ends with a non-zero
    // status, which is reported as printerAddFailed below.
    if (!run.started) {
        writeDiagnostic(QStringLiteral("Failed to launch %1: %2").arg(QFileInfo(command.program).fileName(),
                                                                      run.startError));
        co_return InstallFailure{InstallFailure::Kind::adminPrivilegesRequired, {}};
    }
    const QString standardOutput = strictUtf8(run.standardOutput);
    // Standard error is dropped on success, so a warning written there does not reach the caller.
    if (run.succeeded())
        co_return standardOutput;
    const QString message = failureMessage(standardOutput, strictUtf8(run.standardError), run.exitCode);
    writeDiagnostic(QStringLiteral("Script execution failed: ") + message);
    co_return InstallFailure{InstallFailure::Kind::printerAddFailed, message};
}

} // namespace installer_system

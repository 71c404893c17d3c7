/*
 * Writes the install script into a fresh private folder, starts it with administrator rights and
 * turns the way the process ended into its output or an InstallFailure. How the rights are gained
 * is settled beforehand by a PrivilegeLauncher, which makes a command from the script path and the
 * values: bash directly for root, else pkexec with the helper or with bash. The command's
 * elevation kind then steers both the time limit set for the run and the reading of its exit
 * status. The folder object must live until the run has ended, because its destructor deletes the
 * script.
 */
#include "system/privileged_runner.h"

#include "platform/diagnostics.h"
#include "system/install_script.h"
#include "system/process_runner.h"
#include "system/trusted_bundle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace installer::system {

namespace {

using Elevation = LaunchCommand::Elevation;

const QString bash = QStringLiteral("/bin/bash");
const QString pkexec = QStringLiteral("pkexec");
constexpr mode_t ownerOnly = 0700;
// pkexec's statuses when the password dialog was dismissed and when no authorization came.
constexpr int pkexecDismissed = 126;
constexpr int pkexecNotAuthorized = 127;
// The helper's status for a script it stopped at the time limit.
constexpr int helperTimedOut = 124;

InstallFailure systemError(const QString& message) { return {InstallFailure::Kind::systemError, message}; }

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Text that is not valid UTF-8 counts as empty.
QString strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error, instead of keeping it
    // for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        text.clear();
    return text;
}

// Standard output comes first, then standard error, on lines of their own. The exit code is
// mentioned only when both are empty.
QString failureMessage(const QString& standardOutput, const QString& standardError, int exitCode)
{
    QStringList parts;
    for (const QString& part : {standardOutput, standardError}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    if (parts.isEmpty())
        return QStringLiteral("Installation script failed with exit code %1").arg(exitCode);
    return parts.join(u'\n');
}

// The helper's --time-limit: whole seconds, rounded up, within what it takes.
QString helperSeconds(std::chrono::seconds limit)
{
    // A limit of 0 becomes "1", and one above privilegedRunTimeLimit becomes that limit.
    return QString::number(std::clamp<qint64>(limit.count(), 1, privilegedRunTimeLimit.count()));
}

// Writes `bytes` to a new file at `path` with mode 0700 (set on the open file, so no umask
// takes a bit away or leaves one for others), then reads it back. An error: what the system said.
std::optional<QString> writeScriptFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL refuses a name that already exists and O_NOFOLLOW a link, so the bytes go only into a
    // file created here. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly);
    if (file < 0)
        return QStringLiteral("Cannot create the install script %1: %2").arg(path, systemText(errno));
    // From here on an error is remembered rather than returned at once, so that the file is closed
    // on every path. The first error is the one reported.
    int error = ::fchmod(file, ownerOnly) == 0 ? 0 : errno;
    // One write may take only part of the bytes: after 1000 of 4096 the next one starts at 1000
    // and offers 3096. An interrupted write is simply repeated.
    for (qsizetype written = 0; error == 0 && written < bytes.size();) {
        const ssize_t now = ::write(file, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (now < 0 && errno != EINTR)
            error = errno;
        else if (now > 0)
            written += now;
    }
    // Closing can be the first moment a delayed write error shows; it counts unless an earlier
    // error is already known.
    if (::close(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return QStringLiteral("Cannot write the install script %1: %2").arg(path, systemText(error));

    // The script is about to run with administrator rights, and bash would carry out the first
    // part of a shortened one, so the content is compared before anything starts.
    QFile back(path);
    if (!back.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read the install script %1 back: %2").arg(path, back.errorString());
    const QByteArray read = back.readAll();
    if (read != bytes) {
        return QStringLiteral("The install script %1 reads back as %2 bytes that differ from the %3 written")
            .arg(path)
            .arg(read.size())
            .arg(bytes.size());
    }
    return std::nullopt;
}

InstallFailure noAnswer(std::chrono::milliseconds limit)
{
    // Rounded up for the message: a limit of 1500 ms is reported as 2 seconds.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    const QString message =
        QStringLiteral("The system did not answer within %1 seconds; the installation was stopped.").arg(seconds);
    platform::writeDiagnostic(QStringLiteral("Script execution failed: ") + message);
    return {InstallFailure::Kind::printerAddFailed, message};
}

// The order of the tests matters. A run that did not start or was stopped has no status worth
// reading, and pkexec's own statuses must be recognised before the general failure, or a dismissed
// password dialog would be reported as a failed script.
Outcome<QString> outcomeOf(const ProcessResult& run, const LaunchCommand& command, std::chrono::milliseconds limit)
{
    if (!run.started) {
        platform::writeDiagnostic(
            QStringLiteral("Failed to launch %1: %2").arg(QFileInfo(command.program).fileName(), run.startError));
        return InstallFailure{InstallFailure::Kind::adminPrivilegesRequired, {}};
    }
    // The helper's status means a timeout only when the helper was the program started; bash run
    // directly may end with 124 for reasons of its own.
    if (run.timedOut || (command.elevation == Elevation::pkexecHelper && run.exitCode == helperTimedOut))
        return noAnswer(limit);
    // Without pkexec these two numbers are the shell's, for a command that cannot be run or is not
    // found, so a direct run falls through to the script failure below.
    if (command.elevation != Elevation::none && !run.crashed &&
        (run.exitCode == pkexecDismissed || run.exitCode == pkexecNotAuthorized)) {
        platform::writeDiagnostic(
            QStringLiteral("Administrator rights not given (pkexec status %1)").arg(run.exitCode));
        return InstallFailure{InstallFailure::Kind::adminPrivilegesRequired, {}};
    }
    const QString standardOutput = strictUtf8(run.standardOutput);
    if (run.succeeded())
        return standardOutput;
    const QString message = failureMessage(standardOutput, strictUtf8(run.standardError), run.exitCode);
    platform::writeDiagnostic(QStringLiteral("Script execution failed: ") + message);
    return InstallFailure{InstallFailure::Kind::printerAddFailed, message};
}

} // namespace

PrivilegeLauncher privilegeLauncher(bool runningAsRoot, const QString& helperPath)
{
    if (runningAsRoot)
        return [](const LaunchRequest& request) { return LaunchCommand{bash, {request.scriptPath}, Elevation::none}; };
    if (!helperPath.isEmpty()) {
        // The path is captured by copy because the launcher is used after this function has
        // returned. Each value is an argument of its own, so no shell quoting is needed here.
        return [helperPath](const LaunchRequest& request) {
            const InstallValues& values = request.values;
            return LaunchCommand{pkexec,
                                 {helperPath, QStringLiteral("--time-limit"), helperSeconds(request.timeLimit),
                                  QStringLiteral("--queue"), values.queueName, QStringLiteral("--description"),
                                  values.displayName, QStringLiteral("--device-uri"), values.deviceUri,
                                  QStringLiteral("--location"), values.location, QStringLiteral("--script"),
                                  request.scriptPath},
                                 Elevation::pkexecHelper};
        };
    }
    return [](const LaunchRequest& request) {
        return LaunchCommand{pkexec, {bash, request.scriptPath}, Elevation::pkexec};
    };
}

PrivilegeLauncher privilegeLauncherOfThisProcess()
{
    return privilegeLauncherFor(QCoreApplication::applicationDirPath());
}

PrivilegeLauncher privilegeLauncherFor(const QString& programFolder)
{
    // Root needs neither pkexec nor the helper, so the bundle is not even examined then.
    if (::geteuid() == 0)
        return privilegeLauncher(true, {});
    const Outcome<TrustedBundle> bundle = trustedBundle(programFolder);
    // A bundle that does not pass is no failed installation: the reason is logged and the script
    // goes to bash through pkexec instead.
    if (!bundle.succeeded()) {
        platform::writeDiagnostic(QStringLiteral("Not using the install helper: ") + bundle.failure().message);
        return privilegeLauncher(false, {});
    }
    return privilegeLauncher(false, bundle.value().helperPath);
}

QString installScriptFileName(qint64 secondsSinceEpoch)
{
    return QStringLiteral("tavrin_printer_install_%1.sh").arg(secondsSinceEpoch);
}

QCoro::Task<Outcome<QString>> runPrivilegedScript(PrivilegedRun run, PrivilegeLauncher launcher)
{
    // Qt names no temporary folder when $TMPDIR names one that does not exist.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        co_return systemError(
            QStringLiteral("The temporary folder %1 does not exist").arg(qEnvironmentVariable("TMPDIR")));
    }
    // A folder of the user's own (made fresh): nobody else can put another script in the
    // file's place between its writing and the privileged run. It goes with every way out.
    const QTemporaryDir folder(QDir(temporary).filePath(QStringLiteral("tavrin-installer-XXXXXX")));
    if (!folder.isValid())
        co_return systemError(folder.errorString());
    // Done before the script is written, so the file never lies in a folder that others can enter.
    if (::chmod(QFile::encodeName(folder.path()).constData(), ownerOnly) != 0)
        co_return systemError(QStringLiteral("Cannot protect %1: %2").arg(folder.path(), systemText(errno)));
    // The name changes only once a second, but two runs cannot collide because each has a folder
    // of its own.
    const QString path = folder.filePath(installScriptFileName(QDateTime::currentSecsSinceEpoch()));
    if (const auto problem = writeScriptFile(path, run.scriptText.toUtf8()))
        co_return systemError(*problem);

    // Rounding up keeps 1500 ms from being cut to 1 second on its way to the launcher.
    const LaunchCommand command = launcher({path, run.values, std::chrono::ceil<std::chrono::seconds>(run.timeLimit)});
    ProcessRequest privilegedRun;
    privilegedRun.program = command.program;
    privilegedRun.arguments = command.arguments;
    // Only a run of this program's own can be stopped from here; the helper stops its own, and
    // nobody stops bash started by pkexec.
    if (command.elevation == Elevation::none) {
        privilegedRun.timeLimit = run.timeLimit;
        privilegedRun.ownProcessGroup = true;
        // No password dialog stands before a direct run, so the start is announced right away.
        if (run.onStarted)
            run.onStarted();
    } else if (run.onStarted) {
        // With pkexec the password is asked for first, so the first output is taken as the sign
        // that the script is running. The flag is shared because the callback may be called many
        // times, or copied, and onStarted must still run only once.
        auto started = std::make_shared<bool>(false);
        privilegedRun.onOutput = [started, onStarted = run.onStarted] {
            if (!*started) {
                *started = true;
                onStarted();
            }
        };
    }
    auto running = runProcess(std::move(privilegedRun));
    const ProcessResult result = co_await std::move(running);
    // The command goes along because its elevation kind decides what the exit status means.
    co_return outcomeOf(result, command, run.timeLimit);
}

} // namespace installer::system

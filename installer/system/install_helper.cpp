// tavrin-printer-install-helper --time-limit SECONDS --queue NAME --description TEXT
//                               --device-uri URI --location TEXT --script PATH
//
// The program of the installer's polkit action: pkexec runs it as root, after an
// administrator's password, for the user who asked. It runs the install script of one printer
// installation and nothing else, so that the password dialog approves only that:
// - the values are ones the installer makes (install_values.h);
// - the filter and the printer description file come from this program's own "Resources"
//   folder, which must be root's own all the way up (trusted_bundle.h);
// - the script the asking user hands over must be, byte for byte, the one the installer's
//   generator makes of these values on this system: a regular file of that user's own that
//   others cannot change, in a folder only that user can enter, opened without following a
//   link and without waiting (a FIFO is refused at once).
// bash then runs the text this program made itself, with no descriptor open but the standard
// three, in a process group of its own that is killed at the time limit (1 to 120 seconds).
//
// Exit status: the script's; 2 for a wrong call, 3 for values or a script it will not run, 124
// when the script did not end in time. A script status of 124, 126 or 127 becomes 1: 126 and
// 127 are pkexec's own (the password dialog dismissed, no authorization).

#include "system/install_script.h"
#include "system/install_values.h"
#include "system/trusted_bundle.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace installer::system;

constexpr int wrongCall = 2;
constexpr int refused = 3;
constexpr int timedOut = 124;
constexpr long longestTimeLimit = 120;
constexpr std::size_t digitsOfAUserId = 10;

int say(int status, const std::string& text)
{
    std::fprintf(stderr, "tavrin-printer-install-helper: %s\n", text.c_str());
    return status;
}

int refuse(const QString& reason) { return say(refused, "will not run the install script: " + reason.toStdString()); }

// Only ASCII digits, at most `digits` of them, and at most `largest`.
std::optional<unsigned long> strictNumber(const char* text, std::size_t digits, unsigned long largest)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > digits)
        return std::nullopt;
    unsigned long value = 0;
    for (const char* digit = text; *digit; ++digit) {
        if (*digit < '0' || *digit > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(*digit - '0');
    }
    if (value > largest)
        return std::nullopt;
    return value;
}

struct Call {
    long timeLimitSeconds = 0;
    InstallValues values;
    QString scriptPath;
};

// The options in their one order, each with its value.
std::optional<Call> parse(int argc, char* argv[])
{
    static const char* const names[] = {"--time-limit", "--queue",    "--description",
                                        "--device-uri", "--location", "--script"};
    constexpr int count = sizeof names / sizeof names[0];
    if (argc != 1 + 2 * count)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(argv[1 + 2 * i], names[i]) != 0)
            return std::nullopt;
    }
    const auto seconds = strictNumber(argv[2], 3, longestTimeLimit);
    if (!seconds || *seconds == 0 || argv[12][0] != '/')
        return std::nullopt;
    const auto text = [](const char* value) { return QString::fromUtf8(value); };
    return Call{static_cast<long>(*seconds),
                {text(argv[4]), text(argv[6]), text(argv[8]), text(argv[10])},
                QFile::decodeName(argv[12])};
}

// The user on whose behalf the script runs: pkexec names the user who asked; run directly, the
// caller itself.
std::optional<uid_t> askingUser()
{
    const char* named = std::getenv("PKEXEC_UID");
    if (named == nullptr)
        return ::getuid();
    // (uid_t)-1 is no user.
    const auto user = strictNumber(named, digitsOfAUserId, static_cast<uid_t>(-1) - 1UL);
    if (!user)
        return std::nullopt;
    return static_cast<uid_t>(*user);
}

// What `cups-config --serverbin` prints, found through PATH; empty when it cannot run.
QString cupsConfigAnswer()
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    char program[] = "cups-config";
    char option[] = "--serverbin";
    char* const arguments[] = {program, option, nullptr};
    pid_t child = -1;
    const int started = ::posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    QByteArray answer;
    char buffer[512];
    for (ssize_t got; started == 0 && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            answer.append(buffer, got);
        else if (errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (started != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QString::fromLocal8Bit(answer);
}

// The script file's bytes, when it is one that `user` handed over as the installer does.
std::optional<QByteArray> readScript(const QString& path, uid_t user, std::size_t expectedSize, QString& problem)
{
    const QFileInfo place(path);
    const int folder =
        ::open(QFile::encodeName(place.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat entry {};
    if (folder < 0 || ::fstat(folder, &entry) != 0) {
        problem = QStringLiteral("its folder cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const bool privateFolder = entry.st_uid == user && (entry.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    const int file = ::openat(folder, QFile::encodeName(place.fileName()).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(folder);
    if (!privateFolder) {
        problem = QStringLiteral("its folder is not the asking user's own with no access for others");
    } else if (file < 0 || ::fstat(file, &entry) != 0) {
        problem = QStringLiteral("it cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(entry.st_mode)) {
        problem = QStringLiteral("it is not a regular file");
    } else if (entry.st_uid != user || (entry.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = QStringLiteral("it is not the asking user's own, or others may change it");
    }
    QByteArray bytes;
    // One byte more than expected shows a longer file.
    char buffer[4096];
    while (problem.isEmpty() && std::size_t(bytes.size()) <= expectedSize) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno != EINTR)
            problem = QStringLiteral("it cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
        if (got > 0)
            bytes.append(buffer, got);
    }
    if (file >= 0)
        ::close(file);
    if (!problem.isEmpty())
        return std::nullopt;
    return bytes;
}

// Runs `script` with bash in a process group of its own and waits for it, at most `seconds`.
int runScript(const QByteArray& script, long seconds)
{
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childEnded, nullptr);
    // Nothing this program opened, nor anything pkexec or the caller left open, reaches the
    // script's programs.
    ::close_range(3, ~0U, 0);

    const pid_t child = ::fork();
    if (child < 0)
        return say(refused, std::string("cannot start /bin/bash: ") + std::strerror(errno));
    if (child == 0) {
        ::setpgid(0, 0);
        sigprocmask(SIG_UNBLOCK, &childEnded, nullptr);
        char bash[] = "bash";
        char command[] = "-c";
        char name[] = "tavrin-install-script";
        char* const arguments[] = {bash, command, const_cast<char*>(script.constData()), name, nullptr};
        ::execve("/bin/bash", arguments, environ);
        std::fprintf(stderr, "tavrin-printer-install-helper: cannot start /bin/bash: %s\n", std::strerror(errno));
        std::_Exit(refused);
    }
    ::setpgid(child, child);

    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += seconds;
    while (true) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            if (WIFSIGNALED(status))
                return say(1, std::string("the install script ended by signal ") + std::to_string(WTERMSIG(status)));
            const int code = WEXITSTATUS(status);
            return code == timedOut || code == 126 || code == 127 ? 1 : code;
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            return say(timedOut, "the install script did not end within " + std::to_string(seconds) + " s: stopped");
        }
        timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_sec -= 1;
            left.tv_nsec += 1'000'000'000L;
        }
        ::sigtimedwait(&childEnded, nullptr, &left);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<Call> call = parse(argc, argv);
    if (!call) {
        return say(wrongCall, "usage: tavrin-printer-install-helper --time-limit SECONDS (1 to 120) --queue NAME "
                              "--description TEXT --device-uri URI --location TEXT --script /ABSOLUTE/PATH");
    }
    if (::geteuid() != 0)
        return say(wrongCall, "runs as root only (through pkexec)");
    const std::optional<uid_t> user = askingUser();
    if (!user)
        return say(wrongCall, "PKEXEC_UID is not a user id");
    if (const auto problem = installValuesProblem(call->values))
        return refuse(*problem);

    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const Outcome<TrustedBundle> bundle = trustedBundle(QFileInfo(program).absolutePath());
    if (!bundle.succeeded())
        return refuse(QStringLiteral("its resources are not root's own: ") + bundle.failure().message);
    const InstallProfile profile =
        systemdProfile(cupsServerBin(qEnvironmentVariable("CUPS_SERVERBIN"), cupsConfigAnswer()));
    const QByteArray expected = installScriptFor(profile, bundle.value().resources, call->values).toUtf8();

    QString problem;
    const std::optional<QByteArray> handed = readScript(call->scriptPath, *user, std::size_t(expected.size()), problem);
    if (!handed)
        return refuse(call->scriptPath + QStringLiteral(": ") + problem);
    if (*handed != expected)
        return refuse(call->scriptPath + QStringLiteral(": it is not the install script of these values"));
    return runScript(expected, call->timeLimitSeconds);
}

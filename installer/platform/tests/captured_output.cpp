/*
 * Points the process's standard output and error descriptors at one temporary file, then puts the
 * saved ones back on destruction. Working on descriptors catches stdio text as well as direct
 * writes. Reading goes through a second handle on the same file, so it does not move the offset at
 * which the capture is written.
 */
#include "platform/tests/captured_output.h"

#include <QFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace installer::platform {

CapturedOutput::CapturedOutput()
{
    // Text buffered before the capture belongs to the old output; unflushed, it would land in the
    // file.
    std::fflush(stdout);
    std::fflush(stderr);
    if (!file_.open())
        qFatal("cannot make a file for standard output");
    savedStdout_ = ::dup(STDOUT_FILENO);
    savedStderr_ = ::dup(STDERR_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
    ::dup2(file_.handle(), STDERR_FILENO);
}

CapturedOutput::~CapturedOutput()
{
    // Flushed while the descriptors still point at the file, so the last text is captured rather
    // than printed.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStdout_);
    ::close(savedStderr_);
    // Comes after the descriptors are restored, so the copy reaches the real standard error.
    if (QTest::currentTestFailed()) {
        for (const QString& line : lines())
            std::fprintf(stderr, "  | %s\n", qPrintable(line));
    }
}

QStringList CapturedOutput::lines() const
{
    std::fflush(stdout);
    QFile copy(file_.fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return {};
    QStringList result = QString::fromUtf8(copy.readAll()).split(QLatin1Char('\n'));
    // Text ending in a newline splits into an extra empty piece: "a\nb\n" gives "a", "b", "". An
    // empty file gives one empty piece and so an empty list.
    if (!result.isEmpty() && result.constLast().isEmpty())
        result.removeLast();
    return result;
}

QStringList CapturedOutput::linesStartingWith(const QString& prefix) const
{
    QStringList matching;
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            matching.append(line);
    }
    return matching;
}

} // namespace installer::platform

#pragma once
// Captures what the process writes to standard output (the installer's diagnostics) and
// standard error while the object lives. When the running Qt test has failed by then, the capture is copied to
// standard error, so its story is not lost.

#include <QStringList>
#include <QTemporaryFile>

namespace installer::platform {

class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Every line written so far.
    QStringList lines() const;
    // The lines that start with `prefix`.
    QStringList linesStartingWith(const QString& prefix) const;

private:
    QTemporaryFile file_;
    int savedStdout_ = -1;
    int savedStderr_ = -1;
};

} // namespace installer::platform
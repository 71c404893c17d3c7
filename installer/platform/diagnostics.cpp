/*
 * Writes the line as UTF-8 and flushes it, so it appears at once even when output goes to a file.
 */
#include "platform/diagnostics.h"

#include <cstdio>

namespace installer::platform {

void writeDiagnostic(const QString& line)
{
    const QByteArray text = line.toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace installer::platform

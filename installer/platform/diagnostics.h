#pragma once
// The installer's diagnostics: one line each on standard output.

#include <QString>

namespace installer::platform {

void writeDiagnostic(const QString& line);

} // namespace installer::platform

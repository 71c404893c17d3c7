#pragma once
// The installer's diagnostics: one line each on standard output.

#include <QString>

void writeDiagnostic(const QString& line);

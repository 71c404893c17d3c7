#pragma once
// The installed program's bundle as root keeps it: the privileged helper installs the filter
// and the printer description file only from there, and the installer asks for the helper
// only when it is installed so. A path counts when it and every folder above it belong to root
// and nobody else may change them; a folder that others may write to counts only with its
// sticky bit (as /tmp has), since nobody else can then rename or remove root's entries in it.

#include "system/install_outcome.h"
#include "system/install_script.h"

#include <QString>

#include <optional>

namespace installer::system {

inline const QString installHelperName = QStringLiteral("tavrin-printer-install-helper");

// Nothing when `path` (made absolute, its links resolved) is root's own all the way up;
// otherwise which part is not, and why.
std::optional<QString> untrustedPathProblem(const QString& path);

struct TrustedBundle {
    QString helperPath;
    InstallResources resources;
};

// The helper in `programFolder` and the two resources in its "Resources" folder, each a
// regular file that is root's own all the way up; otherwise a systemError saying which is not.
Outcome<TrustedBundle> trustedBundle(const QString& programFolder);

} // namespace installer::system
/*
 * Finds out whether the helper and its two resource files are under root's control before handing
 * out their paths. trustedBundle() builds the paths and gives each to regularFileProblem(), which
 * checks the file type and then has untrustedPathProblem() walk from the resolved file up to "/".
 * The first problem met ends the check and becomes the failure's text.
 */
#include "system/trusted_bundle.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace installer::system {

namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The one entry at `path` (never through a link).
std::optional<QString> entryProblem(const QByteArray& path)
{
    struct stat entry {};
    if (::lstat(path.constData(), &entry) != 0)
        return systemText(errno);
    // The path was resolved before the walk, so a link found here has appeared since.
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (entry.st_uid != 0)
        return QStringLiteral("it does not belong to root");
    const bool othersMayWrite = (entry.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // The sticky bit excuses directories only: a directory with mode 1777 passes, one with 0777 or
    // a file with 0664 does not.
    if (othersMayWrite && !(S_ISDIR(entry.st_mode) && (entry.st_mode & S_ISVTX)))
        return QStringLiteral("others than root may change it");
    return std::nullopt;
}

std::optional<QString> regularFileProblem(const QString& path)
{
    struct stat entry {};
    // stat() follows links, so a link to a regular file passes here and the walk judges its
    // target.
    if (::stat(QFile::encodeName(path).constData(), &entry) != 0)
        return QStringLiteral("%1: %2").arg(path, systemText(errno));
    if (!S_ISREG(entry.st_mode))
        return QStringLiteral("%1: it is not a regular file").arg(path);
    return untrustedPathProblem(path);
}

} // namespace

std::optional<QString> untrustedPathProblem(const QString& path)
{
    char resolved[PATH_MAX];
    // Resolving removes links and "..", so cutting at slashes below gives the real parents.
    if (::realpath(QFile::encodeName(path).constData(), resolved) == nullptr)
        return QStringLiteral("%1: %2").arg(path, systemText(errno));
    QByteArray part(resolved);
    while (true) {
        if (const auto problem = entryProblem(part))
            return QStringLiteral("%1: %2").arg(QFile::decodeName(part), *problem);
        if (part == "/")
            return std::nullopt;
        const qsizetype slash = part.lastIndexOf('/');
        // Keeps a leading slash: "/usr/lib" becomes "/usr", then "/", where the loop ends.
        part.truncate(slash == 0 ? 1 : slash);
    }
}

Outcome<TrustedBundle> trustedBundle(const QString& programFolder)
{
    const QDir folder(programFolder);
    const QDir resources(folder.filePath(QStringLiteral("Resources")));
    const TrustedBundle bundle{folder.filePath(installHelperName),
                               {resources.filePath(descriptionFileName), resources.filePath(filterProgramName)}};
    for (const QString& path : {bundle.helperPath, bundle.resources.descriptionFilePath, bundle.resources.filterPath}) {
        if (const auto problem = regularFileProblem(path))
            return InstallFailure{InstallFailure::Kind::systemError, *problem};
    }
    return bundle;
}

} // namespace installer::system

#include "application_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace platform {

ApplicationBundle::ApplicationBundle(QString resourcePath) : resourcePath_(std::move(resourcePath)) {}

ApplicationBundle ApplicationBundle::main()
{
    return ApplicationBundle(QDir(QCoreApplication::applicationDirPath()).filePath(resourceFolderName));
}

std::optional<QString> ApplicationBundle::urlForResource(const QString& name, const QString& extension) const
{
    const QString fileName = extension.isEmpty() ? name : name + u'.' + extension;
    const QFileInfo file(QDir(resourcePath_).filePath(fileName));
    if (!file.isFile())
        return std::nullopt;
    return file.absoluteFilePath();
}

QPixmap ApplicationBundle::image(const QString& name) const
{
    const auto path = urlForResource(name, QStringLiteral("png"));
    return path ? QPixmap(*path) : QPixmap();
}

} // namespace platform

/*
 * Turns resource names into files under one folder and loads pictures for a screen's pixel
 * density. The object holds only the folder's path, so every look-up asks the disk again; image()
 * finds its files through urlForResource() and passes a missing one on as a null pixmap.
 */
#include "platform/application_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <utility>

namespace installer::platform {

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

QPixmap ApplicationBundle::image(const QString& name, qreal devicePixelRatio) const
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : (qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    const auto single = urlForResource(name, QStringLiteral("png"));
    if (!single)
        return {};
    QPixmap natural(*single);
    if (natural.isNull())
        return {};
    // The plain picture's pixel count is its size in points; the @2x file only supplies finer
    // pixels. A 100 by 50 picture at ratio 1.5 thus becomes 150 by 75 pixels, whichever file they
    // come from.
    const QSize points = natural.size();
    if (ratio > 1.0) {
        if (const auto twice = urlForResource(name + QStringLiteral("@2x"), QStringLiteral("png"))) {
            QPixmap sharper(*twice);
            if (!sharper.isNull())
                natural = sharper;
        }
    }
    const QSize pixels(qRound(points.width() * ratio), qRound(points.height() * ratio));
    QPixmap result =
        natural.size() == pixels ? natural : natural.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Without the ratio, those 150 pixels would be drawn as 150 points instead of 100.
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace installer::platform

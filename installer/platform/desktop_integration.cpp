/*
 * Gathers the window icon and the translations, taking the system's own where there are any and
 * the bundle's files for the rest. Whatever is missing is skipped without an error: an absent icon
 * size is left out, and an absent translation does not appear in the returned list.
 */
#include "platform/desktop_integration.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace installer::platform {

namespace {

constexpr int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Loads one translation into the application; the translator lives as long as it does.
bool install(QCoreApplication& application, const QLocale& locale, const QString& name, const QString& folder,
             QStringList& loaded)
{
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        // Nothing refers to a translator that failed to load, so it goes now instead of staying
        // with the application until its end.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded.append(translator->filePath());
    return true;
}

} // namespace

QIcon applicationIcon(const ApplicationBundle& bundle)
{
    QIcon own;
    const QString name = QString::fromLatin1(desktopEntryName);
    for (const int size : iconSizes) {
        if (const auto path =
                bundle.urlForResource(QStringLiteral("icons/%1-%2").arg(name).arg(size), QStringLiteral("png")))
            own.addFile(*path, QSize(size, size));
    }
    // The bundle's icon is only the fallback: one found in the theme replaces it as a whole, not
    // size by size.
    return QIcon::fromTheme(name, own);
}

QStringList loadTranslations(QCoreApplication& application, const ApplicationBundle& bundle, const QLocale& locale)
{
    QStringList loaded;
    // Qt searches the translator installed last first, so with this order the installer's texts
    // win over Qt's where both translate the same one.
    install(application, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath), loaded);
    install(application, locale, QStringLiteral("installer"),
            QDir(bundle.resourcePath()).filePath(QStringLiteral("translations")), loaded);
    return loaded;
}

} // namespace installer::platform

#pragma once
// What the desktop needs to find and show the installer: the name its desktop entry and icon
// are installed under, the window icon, and the translation for the user's language.

#include "platform/application_bundle.h"

#include <QIcon>
#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace installer::platform {

// The desktop entry's base name ("<name>.desktop") and the icon's name in the icon theme.
inline constexpr const char* desktopEntryName = "tavrin-portable-printer-installer";

// The icon theme's icon of that name, or else the bundle's own copies ("icons/<name>-<n>.png").
QIcon applicationIcon(const ApplicationBundle& bundle);

// Installs the translations for `locale` that exist: Qt's own texts (from Qt's translations
// folder) and the installer's ("translations/installer_<language>.qm" in the bundle, the most
// specific of "de_CH", "de" first). Returns the files loaded; none for a locale without any.
QStringList loadTranslations(QCoreApplication& application, const ApplicationBundle& bundle,
                             const QLocale& locale = QLocale());

} // namespace installer::platform
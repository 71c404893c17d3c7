#pragma once
// Settings fixed when the installer is built.

#include <QUrl>

namespace installer::app {

// The terms page that the welcome page's "license agreement" link opens in the user's browser.
QUrl termsPageAddress();

} // namespace installer::app

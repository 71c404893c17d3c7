/*
 * Builds the URL from a macro that must be a string literal.
 */
#include "app/installer_settings.h"

namespace installer::app {

QUrl termsPageAddress() { return QUrl(QStringLiteral(TAVRIN_TERMS_PAGE_ADDRESS)); }

} // namespace installer::app

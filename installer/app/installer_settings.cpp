#include "app/installer_settings.h"

QUrl termsPageAddress() { return QUrl(QStringLiteral(TAVRIN_TERMS_PAGE_ADDRESS)); }

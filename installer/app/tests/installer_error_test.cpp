/*
 * Pins the exact wording of the installer's errors with one table-driven test. Each row builds an
 * InstallerError through a factory function and keeps it beside the description and suggestion it
 * must give, and the test walks the rows comparing both texts in full. The earlier rows take the
 * factories one by one with ordinary payloads; the later ones feed some of them awkward payloads,
 * such as empty text, quotes, line breaks and placeholders. Since whole strings are compared, a
 * change to wording used in a row needs the same change here.
 */
#include "app/installer_error.h"

#include <gtest/gtest.h>

namespace installer::app {

namespace {

// Rows are filled by position, so the field order is part of the table's format. Description and
// suggestion are both QString, and swapping them in a row still compiles and shows up only as a
// failing test.
struct ErrorCase {
    const char* name;
    InstallerError error;
    QString description;
    QString suggestion;
};

// Defined ahead of the table because objects at namespace scope are initialised in order of
// definition within a file, and the rows copy this string while the table is being built.
const QString reinstall = QStringLiteral("Please reinstall the application from the original installer.");

// The bundle rows fix how names are joined: two names give "a, b", one name has no separator, and
// an empty list stops right after "Missing resources: " with its trailing space. The placeholder
// row expects "%1 of %2 read" to come out unchanged, so it fails if the payload is ever treated as
// a format string.
const ErrorCase errorCases[] = {
    {"networkConfigurationFailed", InstallerError::networkConfigurationFailed(QStringLiteral("no reply")),
     QStringLiteral("Failed to configure network settings: no reply"),
     QStringLiteral("Check your WiFi credentials and network settings, then try again.")},
    {"missingResource", InstallerError::missingResource(QStringLiteral("tavrin-portable-printer.ppd")),
     QStringLiteral("Required resource 'tavrin-portable-printer.ppd' could not be found in the application bundle."),
     reinstall},
    {"installationFailed", InstallerError::installationFailed(QStringLiteral("disk full")),
     QStringLiteral("Installation failed: disk full"),
     QStringLiteral("Try running the installer again or contact support.")},
    {"printerAddFailed", InstallerError::printerAddFailed(QStringLiteral("lpadmin: Bad device-uri")),
     QStringLiteral("Failed to add printer: lpadmin: Bad device-uri"),
     QStringLiteral("Check that CUPS service is running and try the installation again.")},
    {"usbDiscoveryFailed", InstallerError::usbDiscoveryFailed(QStringLiteral("no serial number")),
     QStringLiteral("Failed to discover USB printer: no serial number"),
     QStringLiteral("Ensure the printer is connected via USB and recognized by the system.")},
    {"bundleValidationFailed",
     InstallerError::bundleValidationFailed(
         {QStringLiteral("tavrin-portable-printer.ppd"), QStringLiteral("tavrin-portable-printer-filter")}),
     QStringLiteral("Application bundle is incomplete. Missing resources: tavrin-portable-printer.ppd, "
                    "tavrin-portable-printer-filter"),
     reinstall},
    {"printerNotFound", InstallerError::printerNotFound(),
     QStringLiteral("Printer not detected. Please check that the printer is connected and powered on."),
     QStringLiteral("Ensure the printer is properly connected via USB cable and is turned on.")},
    {"adminPrivilegesRequired", InstallerError::adminPrivilegesRequired(),
     QStringLiteral("Administrator privileges are required to install the printer driver."),
     QStringLiteral("Please run the installer with administrator privileges.")},
    {"printerCannotBeOpened",
     InstallerError::printerCannotBeOpened(QStringLiteral("Access denied (insufficient permissions)")),
     QStringLiteral("The printer is connected but cannot be opened: Access denied (insufficient permissions)"),
     QStringLiteral(
         "Install the udev rule 70-tavrin-portable-printer.rules in /etc/udev/rules.d, then plug the printer "
         "in again.")},
    {"printerInUse", InstallerError::printerInUse(), QStringLiteral("The printer is in use by another program."),
     QStringLiteral("Close the other program that uses the printer, or plug the printer in again.")},
    // Payloads go in verbatim and nothing is added around an empty one.
    {"empty message", InstallerError::installationFailed(QString()), QStringLiteral("Installation failed: "),
     QStringLiteral("Try running the installer again or contact support.")},
    {"empty resource name", InstallerError::missingResource(QString()),
     QStringLiteral("Required resource '' could not be found in the application bundle."), reinstall},
    {"verbatim payload", InstallerError::printerAddFailed(QStringLiteral("  \"queue\"\nexit 1.")),
     QStringLiteral("Failed to add printer:   \"queue\"\nexit 1."),
     QStringLiteral("Check that CUPS service is running and try the installation again.")},
    {"payload holding placeholders", InstallerError::usbDiscoveryFailed(QStringLiteral("%1 of %2 read")),
     QStringLiteral("Failed to discover USB printer: %1 of %2 read"),
     QStringLiteral("Ensure the printer is connected via USB and recognized by the system.")},
    {"one missing resource", InstallerError::bundleValidationFailed({QStringLiteral("tavrin-portable-printer-filter")}),
     QStringLiteral("Application bundle is incomplete. Missing resources: tavrin-portable-printer-filter"), reinstall},
    {"no missing resources", InstallerError::bundleValidationFailed({}),
     QStringLiteral("Application bundle is incomplete. Missing resources: "), reinstall},
};

// A new factory is not picked up by itself; it is covered once it has a row in the table.
TEST(InstallerErrorTest, EveryKindHasItsDescriptionAndSuggestion)
{
    for (const ErrorCase& c : errorCases) {
        // The checks below sit on the same source lines for every row, so this name is what tells
        // which row failed.
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so a wrong description still lets the suggestion and the
        // remaining rows be checked. The conversion to std::string lets a failure print both texts
        // readably.
        EXPECT_EQ(c.error.errorDescription().toStdString(), c.description.toStdString());
        EXPECT_EQ(c.error.recoverySuggestion().toStdString(), c.suggestion.toStdString());
    }
}

} // namespace

} // namespace installer::app

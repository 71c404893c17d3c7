#include "app/installer_error.h"

#include <utility>

namespace installer::app {

InstallerError::InstallerError(Kind kind, QString payload, QStringList missingResources)
    : kind_(kind), payload_(std::move(payload)), missingResources_(std::move(missingResources))
{}

InstallerError InstallerError::networkConfigurationFailed(QString message)
{
    return {Kind::networkConfigurationFailed, std::move(message), {}};
}

InstallerError InstallerError::missingResource(QString name) { return {Kind::missingResource, std::move(name), {}}; }

InstallerError InstallerError::installationFailed(QString message)
{
    return {Kind::installationFailed, std::move(message), {}};
}

InstallerError InstallerError::printerAddFailed(QString message)
{
    return {Kind::printerAddFailed, std::move(message), {}};
}

InstallerError InstallerError::usbDiscoveryFailed(QString message)
{
    return {Kind::usbDiscoveryFailed, std::move(message), {}};
}

InstallerError InstallerError::bundleValidationFailed(QStringList missingResources)
{
    // The names stay a list and the payload stays empty, so each rendering can join them in its
    // own way: bare names for the user, quoted ones for the log.
    return {Kind::bundleValidationFailed, {}, std::move(missingResources)};
}

InstallerError InstallerError::printerNotFound() { return {Kind::printerNotFound, {}, {}}; }

InstallerError InstallerError::adminPrivilegesRequired() { return {Kind::adminPrivilegesRequired, {}, {}}; }

InstallerError InstallerError::printerCannotBeOpened(QString reason)
{
    return {Kind::printerCannotBeOpened, std::move(reason), {}};
}

InstallerError InstallerError::printerInUse() { return {Kind::printerInUse, {}, {}}; }

QString InstallerError::errorDescription() const
{
    switch (kind_) {
    case Kind::networkConfigurationFailed: return tr("Failed to configure network settings: %1").arg(payload_);
    case Kind::missingResource:
        return tr("Required resource '%1' could not be found in the application bundle.").arg(payload_);
    case Kind::installationFailed: return tr("Installation failed: %1").arg(payload_);
    case Kind::printerAddFailed: return tr("Failed to add printer: %1").arg(payload_);
    case Kind::usbDiscoveryFailed: return tr("Failed to discover USB printer: %1").arg(payload_);
    case Kind::bundleValidationFailed:
        //: %1 lists the missing files, separated by commas
        return tr("Application bundle is incomplete. Missing resources: %1")
            .arg(missingResources_.join(QStringLiteral(", ")));
    case Kind::printerNotFound:
        return tr("Printer not detected. Please check that the printer is connected and powered on.");
    case Kind::adminPrivilegesRequired:
        return tr("Administrator privileges are required to install the printer driver.");
    case Kind::printerCannotBeOpened: return tr("The printer is connected but cannot be opened: %1").arg(payload_);
    case Kind::printerInUse: return tr("The printer is in use by another program.");
    }
    return {};
}

QString InstallerError::recoverySuggestion() const
{
    switch (kind_) {
    case Kind::networkConfigurationFailed:
        return tr("Check your WiFi credentials and network settings, then try again.");
    case Kind::missingResource:
    case Kind::bundleValidationFailed: return tr("Please reinstall the application from the original installer.");
    case Kind::installationFailed: return tr("Try running the installer again or contact support.");
    case Kind::printerAddFailed: return tr("Check that CUPS service is running and try the installation again.");
    case Kind::usbDiscoveryFailed: return tr("Ensure the printer is connected via USB and recognized by the system.");
    case Kind::printerNotFound: return tr("Ensure the printer is properly connected via USB cable and is turned on.");
    case Kind::adminPrivilegesRequired: return tr("Please run the installer with administrator privileges.");
    case Kind::printerCannotBeOpened:
        //: %1 is the file name of the rule that lets the desktop user open the printer
        return tr("Install the udev rule %1 in /etc/udev/rules.d, then plug the printer in again.")
            .arg(QStringLiteral("70-tavrin-portable-printer.rules"));
    case Kind::printerInUse: return tr("Close the other program that uses the printer, or plug the printer in again.");
    }
    return {};
}

QString InstallerError::plainRendering() const
{
    const auto quoted = [](const QString& text) { return u'"' + text + u'"'; };
    switch (kind_) {
    case Kind::networkConfigurationFailed:
        return QStringLiteral("networkConfigurationFailed(%1)").arg(quoted(payload_));
    case Kind::missingResource: return QStringLiteral("missingResource(%1)").arg(quoted(payload_));
    case Kind::installationFailed: return QStringLiteral("installationFailed(%1)").arg(quoted(payload_));
    case Kind::printerAddFailed: return QStringLiteral("printerAddFailed(%1)").arg(quoted(payload_));
    case Kind::usbDiscoveryFailed: return QStringLiteral("usbDiscoveryFailed(%1)").arg(quoted(payload_));
    case Kind::bundleValidationFailed: {
        QStringList names;
        for (const QString& name : missingResources_)
            names.append(quoted(name));
        return QStringLiteral("bundleValidationFailed([%1])").arg(names.join(QStringLiteral(", ")));
    }
    case Kind::printerNotFound: return QStringLiteral("printerNotFound");
    case Kind::adminPrivilegesRequired: return QStringLiteral("adminPrivilegesRequired");
    case Kind::printerCannotBeOpened: return QStringLiteral("printerCannotBeOpened(%1)").arg(quoted(payload_));
    case Kind::printerInUse: return QStringLiteral("printerInUse");
    }
    return {};
}

} // namespace installer::app

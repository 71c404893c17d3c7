/*
 * Keeps the wizard's values behind setters that emit only when a value really differs, and derives
 * from them the forms the later pages take. The step has its own signal, while the other setters
 * share assign and valuesChanged.
 */
#include "app/wizard_state.h"

namespace installer::app {

WizardState::WizardState(QObject* parent) : QObject(parent) {}

template <typename T>
void WizardState::assign(T& field, const T& value)
{
    // A listener that writes the same value back while handling valuesChanged ends here, instead
    // of setting off another round of signals.
    if (field == value)
        return;
    // Stored before the signal, so a directly connected slot already reads the new value.
    field = value;
    emit valuesChanged();
}

void WizardState::setCurrentStep(InstallerStep step)
{
    if (currentStep_ == step)
        return;
    currentStep_ = step;
    emit currentStepChanged(step);
}

void WizardState::setIsWiFi(bool value) { assign(isWiFi_, value); }
void WizardState::setSsid(const QString& value) { assign(ssid_, value); }
void WizardState::setPassword(const QString& value) { assign(password_, value); }
void WizardState::setUseDHCP(bool value) { assign(useDHCP_, value); }
void WizardState::setIpAddress(const QString& value) { assign(ipAddress_, value); }
void WizardState::setSubnetMask(const QString& value) { assign(subnetMask_, value); }
void WizardState::setGateway(const QString& value) { assign(gateway_, value); }
void WizardState::setPrinterName(const QString& value) { assign(printerName_, value); }
void WizardState::setInstalledPrinterName(const QString& value) { assign(installedPrinterName_, value); }

QString WizardState::installConnectionType() const { return isWiFi_ ? QStringLiteral("WiFi") : QStringLiteral("USB"); }

QString WizardState::completionConnectionType() const
{
    return isWiFi_ ? QStringLiteral("wifi") : QStringLiteral("usb");
}

std::optional<QString> WizardState::installStaticIP() const
{
    if (useDHCP_)
        return std::nullopt;
    return ipAddress_;
}

} // namespace installer::app

#pragma once
// Everything the wizard remembers between its pages: the current step and what the user enters
// on the connection page for the installation and completion pages. One instance, owned by the
// main view for the whole run; pages read and write it through the main view's bindings and
// closures, never through a copy.

#include "app/installer_step.h"

#include <QObject>
#include <QString>

#include <optional>

namespace installer::app {

class WizardState : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultPrinterName = QStringLiteral("Tavrin Portable Printer");

    explicit WizardState(QObject* parent = nullptr);

    InstallerStep currentStep() const { return currentStep_; }
    bool isWiFi() const { return isWiFi_; }
    const QString& ssid() const { return ssid_; }
    const QString& password() const { return password_; }
    bool useDHCP() const { return useDHCP_; }
    const QString& ipAddress() const { return ipAddress_; }
    const QString& subnetMask() const { return subnetMask_; }
    const QString& gateway() const { return gateway_; }
    const QString& printerName() const { return printerName_; }
    const QString& installedPrinterName() const { return installedPrinterName_; }

    void setCurrentStep(InstallerStep step);
    void setIsWiFi(bool value);
    void setSsid(const QString& value);
    void setPassword(const QString& value);
    void setUseDHCP(bool value);
    void setIpAddress(const QString& value);
    void setSubnetMask(const QString& value);
    void setGateway(const QString& value);
    void setPrinterName(const QString& value);
    void setInstalledPrinterName(const QString& value);

    // The connection choice as the installation page expects it: "WiFi" or "USB".
    QString installConnectionType() const;
    // The connection choice as the completion page expects it: "wifi" or "usb".
    QString completionConnectionType() const;
    // The static address for the installation page: the entered one while DHCP is off (even
    // when empty), nothing while DHCP is on.
    std::optional<QString> installStaticIP() const;

signals:
    void currentStepChanged(InstallerStep step);
    // Any value other than the current step changed.
    void valuesChanged();

private:
    template <typename T>
    void assign(T& field, const T& value);

    InstallerStep currentStep_ = InstallerStep::step1_welcome;
    bool isWiFi_ = false;
    QString ssid_;
    QString password_;
    bool useDHCP_ = true;
    QString ipAddress_;
    QString subnetMask_;
    QString gateway_;
    QString printerName_ = defaultPrinterName;
    QString installedPrinterName_;
};

} // namespace installer::app

#pragma once
// The connection page: the user names the printer and chooses USB or Wi-Fi. For Wi-Fi, Next
// runs the network configuration (network_configuration.h), which writes the entered settings
// into the printer over USB, verifies that the printer joined the network and then moves the
// wizard on; meanwhile the page shows its progress and locks its inputs, and after a failure
// it shows the error and lets the user correct the values and try again. Every entered value
// lives in the wizard state; the page keeps only its own display state.

#include "app/installer_error.h"
#include "app/network_configuration.h"
#include "app/step_closures.h"
#include "app/wizard_state.h"
#include "device/printer_network_helper.h"
#include "look/focus_keeper.h"
#include "platform/current_wifi_network.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace installer::app {

class Step3View : public QWidget, public NetworkConfigurationPage {
    Q_OBJECT
public:
    // The procedure's progress, in percent of its total.
    struct ConfigurationProgress {
        static constexpr int totalUnitCount = 100;
        int completedUnitCount = 0;
        double fractionCompleted() const
        {
            return static_cast<double>(completedUnitCount) / static_cast<double>(totalUnitCount);
        }
    };

    // A Wi-Fi network name longer than this (in UTF-8) does not fit the printer.
    static constexpr int maxNetworkNameBytes = 32;
    // Nor does a Wi-Fi password (a passphrase) longer than this.
    static constexpr int maxPasswordBytes = 63;

    // Where the page asks the computer's current Wi-Fi network name: NetworkManager, or a test's
    // stand-in.
    using NetworkNameLookup = std::function<QCoro::Task<std::optional<QString>>()>;

    Step3View(StepAction onNext, WizardState& state, QWidget* parent = nullptr,
              NetworkNameLookup lookUpNetworkName = &platform::currentWiFiNetworkName);

    bool isConfiguring() const { return isConfiguring_; }
    const std::optional<InstallerError>& configurationError() const { return configurationError_; }
    const QString& configurationStatus() const { return configurationStatus_; }
    const ConfigurationProgress& configurationProgress() const { return configurationProgress_; }
    bool showPassword() const { return showPassword_; }

    // Whether Next may be pressed (apart from a run under way). Every value it refuses, apart
    // from an empty one, has a hint beside its field that says why.
    bool canContinue() const;
    // "56%" for 57 of 100: the fraction times 100, its fraction cut off.
    static QString percentageText(const ConfigurationProgress& progress);
    static bool isValidIPAddress(const QString& address)
    {
        return device::PrinterNetworkHelper::isValidIPAddress(address);
    }

    // Puts the name of the computer's current Wi-Fi network into the network name, when it
    // can be found; runs each time the Wi-Fi fields come on screen.
    QCoro::Task<> detectCurrentSSID();
    void toggleShowPassword();
    void nextAction();
    void cancelAction();

    // The Wi-Fi run: one whole network configuration.
    QCoro::Task<> configureNetwork();

    // The procedure's reports (NetworkConfigurationPage).
    void beginConfiguration() override;
    void setConfigurationProgress(int completedUnitCount) override;
    void setConfigurationStatus(const QString& status) override;
    void failConfiguration(const InstallerError& error) override;
    void failConfigurationUnexpected(const QString& description) override;
    void finishConfiguration() override;

protected:
    // The password's eye is painted in the palette's colours: a new palette paints it again.
    void changeEvent(QEvent* event) override;

private:
    void startNetworkNameLookup();
    QWidget* makeForm();
    QWidget* makeWiFiBlock();
    QWidget* makeErrorBlock();
    QWidget* makeStatusBlock();
    void setWiFi(bool wifi);
    void animateOpacity(bool dimmed);
    // The names of the static-address fields whose text is not an address; empty ones are left
    // out.
    QStringList malformedAddressFields() const;
    void redraw();

    StepAction onNext_;
    NetworkNameLookup lookUpNetworkName_;
    WizardState& state_;
    bool isConfiguring_ = false;
    std::optional<InstallerError> configurationError_;
    QString configurationStatus_;
    ConfigurationProgress configurationProgress_;
    bool showPassword_ = false;
    NetworkConfiguration::History configurationHistory_;
    look::FocusKeeper focusKeeper_{*this};
    bool leaving_ = false; // Next with USB chosen: the wizard is moving on
    int ssidLookups_ = 0;  // only the latest look-up of the network name may fill it in
    qreal wifiOpacityTarget_ = 1.0;

    QLineEdit* nameField_;
    QLabel* nameProblem_; // why the entered name cannot make a print queue
    QPushButton* usbChoice_;
    QPushButton* wifiChoice_;
    QWidget* wifiArea_;
    QGraphicsOpacityEffect* wifiOpacity_;
    QLineEdit* ssidField_;
    QLabel* ssidTooLong_;
    QLabel* ssidNotReportedBack_;
    QLineEdit* passwordField_;
    QLabel* passwordTooLong_;
    QToolButton* eyeButton_;
    QCheckBox* dhcpToggle_;
    QWidget* addressFields_;
    QLineEdit* ipField_;
    QLineEdit* maskField_;
    QLineEdit* gatewayField_;
    QLabel* malformedAddress_;
    QWidget* errorBlock_;
    QLabel* errorDescription_;
    QLabel* errorSuggestion_;
    QWidget* statusBlock_;
    QProgressBar* progressBar_;
    QLabel* percentage_;
    QLabel* statusText_;
    QPushButton* cancelButton_;
    QPushButton* nextButton_;
};

} // namespace installer::app

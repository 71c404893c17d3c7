/*
 * Pins down the wizard's shared state from outside: its starting values, the wording of the
 * connection choice for its two receivers, and which setter calls emit a signal. Each case builds
 * a fresh WizardState, so nothing carries over between them. No event loop is needed, because the
 * setters emit directly and the spies count at once.
 */
#include "app/wizard_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace installer::app {

namespace {

TEST(WizardStateTest, StartsAtTheWelcomeStepWithTheDefaults)
{
    const WizardState state;
    EXPECT_EQ(state.currentStep(), InstallerStep::step1_welcome);
    EXPECT_FALSE(state.isWiFi());
    EXPECT_TRUE(state.useDHCP());
    EXPECT_EQ(state.printerName(), QStringLiteral("Tavrin Portable Printer"));
    EXPECT_TRUE(state.ssid().isEmpty());
    EXPECT_TRUE(state.installedPrinterName().isEmpty());
}

// What the installation and completion pages receive from the connection page's entries.
TEST(WizardStateTest, HandsTheConnectionChoiceOnInEachReceiversTerms)
{
    struct Case {
        bool wifi;
        bool dhcp;
        QString address;
        QString installType;
        QString completionType;
        std::optional<QString> staticIP;
    };
    // The first row leaves an address typed while DHCP is on and expects it to be withheld. In the
    // third, DHCP is off and nothing was typed: the expected optional holds an empty string, which
    // does not equal std::nullopt.
    const Case cases[] = {
        {true, true, QStringLiteral("192.168.1.50"), QStringLiteral("WiFi"), QStringLiteral("wifi"), std::nullopt},
        {true, false, QStringLiteral("192.168.1.50"), QStringLiteral("WiFi"), QStringLiteral("wifi"),
         QStringLiteral("192.168.1.50")},
        {true, false, QString(), QStringLiteral("WiFi"), QStringLiteral("wifi"), QString()},
        {false, true, QString(), QStringLiteral("USB"), QStringLiteral("usb"), std::nullopt},
    };
    for (const Case& c : cases) {
        WizardState state;
        state.setIsWiFi(c.wifi);
        state.setUseDHCP(c.dhcp);
        state.setIpAddress(c.address);
        EXPECT_EQ(state.installConnectionType(), c.installType);
        EXPECT_EQ(state.completionConnectionType(), c.completionType);
        EXPECT_EQ(state.installStaticIP(), c.staticIP);
    }
}

TEST(WizardStateTest, SignalsOnlyRealChanges)
{
    WizardState state;
    QSignalSpy steps(&state, &WizardState::currentStepChanged);
    QSignalSpy values(&state, &WizardState::valuesChanged);
    // Both calls repeat the default values, so neither may emit.
    state.setCurrentStep(InstallerStep::step1_welcome);
    state.setPrinterName(QStringLiteral("Tavrin Portable Printer"));
    EXPECT_EQ(steps.count(), 0);
    EXPECT_EQ(values.count(), 0);
    state.setCurrentStep(InstallerStep::step2_connect);
    // The outer blanks are deliberate test data: the name must come back untrimmed.
    state.setPrinterName(QStringLiteral(" Shop label printer "));
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(state.printerName(), QStringLiteral(" Shop label printer "));
}

} // namespace

} // namespace installer::app

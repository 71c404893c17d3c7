// The connection page's form through its real widgets, without a printer: the validity rule,
// the address rule, the percentage text, the eye button, the network-name prefill (against
// NetworkManager's stand-in on a private bus), and the page while a run goes on or has failed.

#include "app/step3_view.h"
#include "app/tests/desktop_checks.h"
#include "app/tests/view_test_support.h"
#include "app/wizard_state.h"
#include "platform/tests/captured_output.h"
#include "platform/tests/private_system_bus.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace installer::app {

namespace {

// Looks a line edit up by its placeholder, the text a user sees in the empty field. The result is
// null when no field carries exactly that text, and the tests use it without a check, so a
// placeholder changed on the page has to be changed here as well.
QLineEdit* field(const QWidget& page, const QString& placeholder)
{
    for (QLineEdit* edit : page.findChildren<QLineEdit*>()) {
        if (edit->placeholderText() == placeholder)
            return edit;
    }
    return nullptr;
}

// A step action that finishes at once, for the tests that are not about what happens after Next.
QCoro::Task<> nothing() { co_return; }

// Waits until the page's network-name look-ups have all been answered.
void settle() { QTest::qWait(300); }

// Fills the state and hands the same object back, so that the call fits into a member initialiser
// and the values are in place before the page is built on them.
WizardState& officeWiFi(WizardState& state)
{
    state.setIsWiFi(true);
    state.setSsid(QStringLiteral("Office"));
    return state;
}

// A connection page on screen with Wi-Fi chosen and the network name "Office"; `run` is the
// side the set-up reports to.
struct WiFiPage {
    // Declared before the page because members are built in this order and destroyed in reverse:
    // the page is made from the state and reads it while it lives.
    WizardState state;
    Step3View page;
    // The same object as `page`, seen through its base type. Tests drive a run through this
    // reference and check the result through `page`.
    NetworkConfigurationPage& run = page;

    // A page made with Wi-Fi chosen starts a network-name look-up straight away. Waiting here
    // means its answer has come in before the test's own steps begin.
    explicit WiFiPage(StepAction onNext = nothing) : page(std::move(onNext), officeWiFi(state))
    {
        page.show();
        settle();
    }
};

// One filled-in form. The defaults are a valid USB form with automatic addressing, so a row sets
// only the values it is about, and nothing else can be the reason for a refusal.
struct Entry {
    QString printerName = WizardState::defaultPrinterName;
    bool wifi = false;
    QString ssid;
    QString password;
    bool dhcp = true;
    QString ip, mask, gateway;
};

// The hints that say why the form refuses a value, by object name.
const QStringList refusalHints{QStringLiteral("ssidTooLong"), QStringLiteral("ssidNotReportedBack"),
                               QStringLiteral("passwordTooLong"), QStringLiteral("malformedAddress")};

} // namespace
} // namespace installer::app

// Lets Entry travel through QVariant, which QTest's data columns use. The macro specialises a Qt
// template, so it has to stand outside any namespace, and it has to come before the first
// addColumn or QFETCH of an Entry.
Q_DECLARE_METATYPE(installer::app::Entry)

namespace installer::app {

// QTest runs the private slots as tests. A slot whose name ends in _data is not a test itself: it
// fills the table for the slot of the same name, which then runs once per row. Each test builds
// its own state and page, so only the bus is shared between them.
class ConnectionPageTest : public QObject {
    Q_OBJECT
public:
    platform::PrivateSystemBus bus; // stands in for the system bus before its first use

private slots:
    // An empty hint together with a disabled Next means the form is merely incomplete. A hint is
    // expected only where a value that was entered is refused.
    void nextFollowsTheValidityRule_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("hint"); // the one refusal hint shown, if any
        // The password is empty unless given, and rows that leave it out still expect Next to be
        // enabled: a network without a password is allowed.
        const auto wifi = [](QString ssid, QString password = {}) {
            Entry e;
            e.wifi = true;
            e.ssid = std::move(ssid);
            e.password = std::move(password);
            return e;
        };
        // Starts from a valid network name with DHCP off, so that the three addresses alone decide
        // the row.
        const auto fixed = [&](QString ip, QString mask, QString gateway) {
            Entry e = wifi(QStringLiteral("Office"));
            e.dhcp = false;
            e.ip = std::move(ip);
            e.mask = std::move(mask);
            e.gateway = std::move(gateway);
            return e;
        };
        Entry blankName;
        blankName.printerName = QStringLiteral(" \n\t ");
        Entry blankNameWiFi = wifi(QStringLiteral("Office"));
        blankNameWiFi.printerName = blankName.printerName;
        // Blanks and a line break around a name do not count against it. A line break between
        // other characters does, as the name test further down shows.
        Entry paddedName;
        paddedName.printerName = QStringLiteral("  Label printer \n");
        const QString none;
        const QString tooLong = QStringLiteral("ssidTooLong");
        const QString notReportedBack = QStringLiteral("ssidNotReportedBack");
        const QString malformed = QStringLiteral("malformedAddress");

        QTest::newRow("USB, defaults") << Entry{} << true << none;
        QTest::newRow("USB, name of blanks and line breaks") << blankName << false << none;
        QTest::newRow("Wi-Fi, name of blanks") << blankNameWiFi << false << none;
        QTest::newRow("USB, name with blanks around") << paddedName << true << none;
        QTest::newRow("Wi-Fi, no network name") << wifi({}) << false << none;
        // The limit is 32 bytes, so this row and the next stand on either side of it.
        QTest::newRow("Wi-Fi, 32 bytes") << wifi(QString(32, QLatin1Char('n'))) << true << none;
        QTest::newRow("Wi-Fi, 33 bytes") << wifi(QString(33, QLatin1Char('n'))) << false << tooLong;
        // The letter é takes two bytes in UTF-8: 16 of them make exactly 32 bytes and pass, 17
        // make 34 and fail. A rule that counted characters would let both through.
        QTest::newRow("Wi-Fi, 16 two-byte letters") << wifi(QString(16, QChar(0xE9))) << true << none;
        QTest::newRow("Wi-Fi, 17 two-byte letters") << wifi(QString(17, QChar(0xE9))) << false << tooLong;
        QTest::newRow("Wi-Fi, commas and blanks inside") << wifi(QStringLiteral("Café, Gäste")) << true << none;
        // Not the same as an empty name: a blank is something the user typed, so it is refused
        // with a hint, while an empty field just keeps Next disabled.
        QTest::newRow("Wi-Fi, a single blank") << wifi(QStringLiteral(" ")) << false << notReportedBack;
        QTest::newRow("Wi-Fi, blank at the end") << wifi(QStringLiteral("Office ")) << false << notReportedBack;
        QTest::newRow("Wi-Fi, tab at the start") << wifi(QStringLiteral("\tOffice")) << false << notReportedBack;
        QTest::newRow("Wi-Fi, line break inside") << wifi(QStringLiteral("Off\nice")) << false << notReportedBack;
        QTest::newRow("Wi-Fi, 63-byte password")
            << wifi(QStringLiteral("Office"), QString(63, QLatin1Char('p'))) << true << none;
        QTest::newRow("Wi-Fi, 64-byte password") << wifi(QStringLiteral("Office"), QString(64, QLatin1Char('p')))
                                                 << false << QStringLiteral("passwordTooLong");
        QTest::newRow("static, all three")
            << fixed(QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1")) << true
            << none;
        // Having all three fields filled is not enough; each must also read as an address.
        QTest::newRow("static, malformed but filled")
            << fixed(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")) << false << malformed;
        // Only the gateway is wrong here, by one above 255, so the row fails if the rule stops
        // looking after the address and the mask.
        QTest::newRow("static, malformed gateway")
            << fixed(QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.256")) << false
            << malformed;
        // The hint does not wait for the form to be complete: a malformed address is reported
        // while mask and gateway are still empty. The three rows after this one show that an empty
        // field by itself brings no hint.
        QTest::newRow("static, malformed address, no mask yet")
            << fixed(QStringLiteral("10.0.0"), {}, {}) << false << malformed;
        QTest::newRow("static, no gateway")
            << fixed(QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"), {}) << false << none;
        QTest::newRow("static, no mask") << fixed(QStringLiteral("10.0.0.2"), {}, QStringLiteral("10.0.0.1")) << false
                                         << none;
        QTest::newRow("static, no address")
            << fixed({}, QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1")) << false << none;
    }

    void nextFollowsTheValidityRule()
    {
        QFETCH(Entry, entry);
        QFETCH(bool, enabled);
        QFETCH(QString, hint);
        WizardState state;
        Step3View page(nothing, state);
        page.show();
        state.setPrinterName(entry.printerName);
        state.setIsWiFi(entry.wifi);
        // Choosing Wi-Fi starts a look-up whose answer may replace the network name. The row's
        // name is therefore set only after the wait; set earlier, it could be overwritten before
        // the checks.
        settle();
        state.setSsid(entry.ssid);
        state.setPassword(entry.password);
        state.setUseDHCP(entry.dhcp);
        state.setIpAddress(entry.ip);
        state.setSubnetMask(entry.mask);
        state.setGateway(entry.gateway);
        // The rule is checked both as the page's own answer and as the state of the button, so the
        // two cannot drift apart.
        QCOMPARE(page.canContinue(), enabled);
        QCOMPARE(button(page, QStringLiteral("Next"))->isEnabled(), enabled);
        // A refusal of a value the user typed says why, beside the value.
        QStringList shown;
        for (const QString& name : refusalHints) {
            const auto* label = page.findChild<QLabel*>(name);
            // Without this check, a hint renamed on the page would go unnoticed in the rows that
            // expect no hint.
            QVERIFY(label);
            if (label->isVisible())
                shown.append(name);
        }
        // Comparing the whole list also proves that the other hints are hidden: one refusal shows
        // one reason.
        QCOMPARE(shown, hint.isEmpty() ? QStringList() : QStringList{hint});
        QCOMPARE(state.printerName(), entry.printerName); // nothing trimmed
    }

    // A name that cannot make a print queue is refused here, before anything is written.
    void aNameThatCannotMakeAQueueIsRefusedWithAHint_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        // One usable character is enough. The marks may stay in the name, because the letters
        // around them are left to make a queue name from.
        QTest::newRow("quotes and marks lpadmin refuses") << QStringLiteral("Bob's \"Shop\"?") << QString();
        QTest::newRow("only marks lpadmin refuses")
            << QStringLiteral(" ?'\"\\/#, ")
            << QStringLiteral("A printer name needs a character other than blanks and / \\ # ? , ' \".");
        QTest::newRow("a line break inside")
            << QStringLiteral("Shop\nLabels") << QStringLiteral("A printer name is one line.");
        QTest::newRow("1023 bytes") << QString(1023, QLatin1Char('b')) << QString();
        // 1022 one-byte letters and one two-byte letter make 1024 bytes in only 1023 characters,
        // so the row passes only if the limit is counted in bytes.
        QTest::newRow("1024 bytes") << QString(1022, QLatin1Char('b')) + QChar(0xE9)
                                    << QStringLiteral("A printer name has at most 1023 bytes.");
    }

    void aNameThatCannotMakeAQueueIsRefusedWithAHint()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        WizardState state;
        Step3View page(nothing, state);
        page.show();
        state.setPrinterName(name);
        settle();
        // The state is otherwise at its defaults, USB with automatic addressing, so the name alone
        // decides whether Next is enabled.
        QCOMPARE(button(page, QStringLiteral("Next"))->isEnabled(), hint.isEmpty());
        const auto* shown = page.findChild<QLabel*>(QStringLiteral("printerNameProblem"));
        QCOMPARE(shown->isVisible(), !hint.isEmpty());
        // Compared for accepted names too: the label must then be empty as well as hidden.
        QCOMPARE(shown->text(), hint);
    }

    void typingGoesIntoTheWizardStateAsTyped()
    {
        WizardState state;
        Step3View page(nothing, state);
        page.show();
        QTest::mouseClick(button(page, QStringLiteral("WiFi")), Qt::LeftButton);
        // The click on WiFi asks for the current network name. Typing before the answer is in
        // could be undone by it.
        settle();
        QLineEdit* ssid = field(page, QStringLiteral("WiFi Network Name (SSID)"));
        ssid->clear();
        // The blanks around the name must reach the state unchanged, even though the validity rule
        // refuses such a name: the page reports the problem and does not correct the input.
        QTest::keyClicks(ssid, QStringLiteral(" Lab "));
        QCOMPARE(state.ssid(), QStringLiteral(" Lab "));
        // Clicks near the left edge, where the tick box is drawn. The default position is the
        // widget's centre, which can lie outside the part that reacts. DHCP is on by default, so
        // one click turns it off.
        QTest::mouseClick(page.findChild<QCheckBox*>(), Qt::LeftButton, {}, QPoint(4, 8));
        QVERIFY(!state.useDHCP());
        QVERIFY(field(page, QStringLiteral("IP Address"))->isVisible());
        QTest::keyClicks(field(page, QStringLiteral("IP Address")), QStringLiteral("10.0.0.2"));
        QCOMPARE(state.ipAddress(), QStringLiteral("10.0.0.2"));
        QTest::mouseClick(button(page, QStringLiteral("USB")), Qt::LeftButton);
        QVERIFY(!state.isWiFi());
        QVERIFY(!page.findChild<QWidget*>(QStringLiteral("wifiArea"))->isVisible());
        QCOMPARE(state.ssid(), QStringLiteral(" Lab ")); // kept while hidden
    }

    // The rows pin down a lenient rule: the text is split at the dots, empty pieces are dropped,
    // and exactly four whole numbers from 0 to 255 must remain. "1..2.3.4" leaves 1, 2, 3, 4 and
    // is valid; "1..3.4" leaves only three and is not.
    void addressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("3 pieces") << QStringLiteral("1.2.3") << false;
        QTest::newRow("5 pieces") << QStringLiteral("1.2.3.4.5") << false;
        QTest::newRow("empty piece, 3 left") << QStringLiteral("1..3.4") << false;
        QTest::newRow("empty piece, 4 left") << QStringLiteral("1..2.3.4") << true;
        QTest::newRow("dot first") << QStringLiteral(".1.2.3.4") << true;
        QTest::newRow("dot last") << QStringLiteral("1.2.3.4.") << true;
        QTest::newRow("leading zero") << QStringLiteral("01.2.3.4") << true;
        // A piece is read as a signed number, so "+1" counts as 1 and "-0" as 0. Only the
        // resulting value is held against the range, which is why "-1" fails.
        QTest::newRow("plus sign") << QStringLiteral("+1.2.3.4") << true;
        QTest::newRow("minus zero") << QStringLiteral("-0.0.0.0") << true;
        QTest::newRow("below 0") << QStringLiteral("-1.2.3.4") << false;
        QTest::newRow("above 255") << QStringLiteral("1.2.3.256") << false;
        // The last piece is "4 " with its blank, which does not count as a number.
        QTest::newRow("trailing blank") << QStringLiteral("1.2.3.4 ") << false;
        QTest::newRow("letters") << QStringLiteral("a.b.c.d") << false;
        QTest::newRow("lower bound") << QStringLiteral("0.0.0.0") << true;
        QTest::newRow("upper bound") << QStringLiteral("255.255.255.255") << true;
        QTest::newRow("sign alone") << QStringLiteral("+.2.3.4") << false;
        QTest::newRow("two signs") << QStringLiteral("+-1.2.3.4") << false;
        // A piece too large to be read as a number must count as refused and not wrap round into
        // the range.
        QTest::newRow("beyond 64 bits") << QStringLiteral("99999999999999999999.2.3.4") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void addressRule()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(Step3View::isValidIPAddress(address), valid);
    }

    void percentageTextComesFromTheFraction()
    {
        for (int completed : {0, 15, 25, 35, 50, 52, 54, 59, 61, 64, 66, 68, 71, 73, 75, 78, 80, 82, 85, 100})
            QCOMPARE(Step3View::percentageText({completed}), QStringLiteral("%1%").arg(completed));
        // The percentage is worked out from a fraction and cut, not rounded: 0.57 * 100 in double
        // arithmetic is 56.99999999999999, which gives 56. The values in the list above come back
        // unchanged.
        QCOMPARE(Step3View::percentageText({57}), QStringLiteral("56%"));
    }

    void eyeButtonShowsAndHidesThePassword()
    {
        WizardState state;
        state.setIsWiFi(true);
        state.setPassword(QStringLiteral("s3cret"));
        Step3View page(nothing, state);
        page.show();
        QLineEdit* password = field(page, QStringLiteral("WiFi Password"));
        auto* eye = page.findChild<QToolButton*>(QStringLiteral("eyeButton"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->accessibleName(), QStringLiteral("Show password"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QVERIFY(page.showPassword());
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        // The accessible name says what the next click will do, so it changes together with the
        // echo mode. The password's text must stay the same through both clicks.
        QCOMPARE(eye->accessibleName(), QStringLiteral("Hide password"));
        QCOMPARE(password->text(), QStringLiteral("s3cret"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(state.password(), QStringLiteral("s3cret"));
    }

    void prefillFromTheCurrentNetwork_data()
    {
        QTest::addColumn<QByteArray>("joined"); // "-": no Wi-Fi device; "": not joined
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("joined") << QByteArray("Café") << QStringLiteral("Café") << true;
        // A device that is not joined to a network still gives an answer, an empty name, and that
        // replaces what was typed.
        QTest::newRow("not joined") << QByteArray() << QString() << true;
        // With no Wi-Fi device there is nothing to report: the typed name stays and no line is
        // logged.
        QTest::newRow("no Wi-Fi device") << QByteArray("-") << QStringLiteral("typed") << false;
    }

    void prefillFromTheCurrentNetwork()
    {
        QFETCH(QByteArray, joined);
        QFETCH(QString, expected);
        QFETCH(bool, logged);
        // Put on the bus before the page is made and kept until the row ends, so that both
        // look-ups find it.
        platform::MockNetworkManager networkManager;
        if (joined != "-") {
            const QString wifi = networkManager.addWiFiDevice(QStringLiteral("wlan0"));
            if (!joined.isEmpty())
                networkManager.setActiveAccessPoint(wifi,
                                                    networkManager.addAccessPoint(wifi, QStringLiteral("ap"), joined));
        }
        WizardState state;
        // A recognisable value, so that a name left alone can be told from one replaced by an
        // empty answer.
        state.setSsid(QStringLiteral("typed"));
        Step3View page(nothing, state);
        page.show();
        const platform::CapturedOutput output;
        // Every switch from USB to Wi-Fi asks again and replaces what was typed.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(button(page, QStringLiteral("WiFi")), Qt::LeftButton);
            settle();
            QCOMPARE(state.ssid(), expected);
            QCOMPARE(field(page, QStringLiteral("WiFi Network Name (SSID)"))->text(), expected);
            QTest::mouseClick(button(page, QStringLiteral("USB")), Qt::LeftButton);
            // Puts the name back for the second round, so that a look-up that did not run again
            // would show as "typed" where another name is expected.
            state.setSsid(QStringLiteral("typed"));
        }
        const QStringList lines = output.linesStartingWith(QStringLiteral("Detected WiFi SSID: "));
        // Two rounds give two lines. For the row that is not joined, the expected line is the
        // prefix with nothing after it.
        QCOMPARE(lines,
                 logged ? QStringList(2, QStringLiteral("Detected WiFi SSID: %1").arg(expected)) : QStringList());
    }

    // The network name look-up fails after its first wait: logged, and the page shows the error
    // with what was typed left as it was.
    void networkNameLookUpThatFailsSaysSo()
    {
        // Capturing starts before the page exists, because a page made with Wi-Fi chosen begins
        // its look-up at once.
        const platform::CapturedOutput output;
        WizardState state;
        state.setIsWiFi(true);
        state.setSsid(QStringLiteral("typed"));
        // The last argument takes the place of the page's own look-up, so this test needs no
        // network manager on the bus.
        Step3View page(nothing, state, nullptr,
                       [] { return failingAfterItsFirstWait<std::optional<QString>>("the bus went away"); });
        page.show();
        // The failure arrives only once the event loop has run, hence the repeated check instead
        // of a single one.
        QTRY_VERIFY(page.configurationError().has_value());
        QCOMPARE(labelText(page, QStringLiteral("errorDescription")),
                 QStringLiteral("Failed to configure network settings: the bus went away"));
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("errorDescription"))->isVisible());
        QVERIFY(output.lines().contains(QStringLiteral("The Wi-Fi network name look-up failed: the bus went away")));
        QCOMPARE(state.ssid(), QStringLiteral("typed"));
        // A failed look-up shows its error in the same place as a failed run, but it must not
        // leave the page looking as if a run were going on.
        QVERIFY(!page.isConfiguring());
    }

    void pageMadeWithWiFiChosenPrefillsAtOnce()
    {
        platform::MockNetworkManager networkManager;
        const QString wifi = networkManager.addWiFiDevice(QStringLiteral("wlan0"));
        networkManager.setActiveAccessPoint(wifi, networkManager.addAccessPoint(wifi, QStringLiteral("ap"), "Lab"));
        WizardState state;
        // Chosen before the page is built and never clicked: the look-up has to come from the
        // page's construction. The page is not shown either, so the prefill cannot depend on that.
        state.setIsWiFi(true);
        Step3View page(nothing, state);
        settle();
        QCOMPARE(state.ssid(), QStringLiteral("Lab"));
    }

    void whileConfiguringOnlyCancelIsLive()
    {
        WiFiPage shown;
        Step3View& page = shown.page;
        NetworkConfigurationPage& run = shown.run;
        run.beginConfiguration();
        run.setConfigurationProgress(57);
        run.setConfigurationStatus(QStringLiteral("Checking connection (attempt 3/15)..."));
        for (QWidget* input : page.findChildren<QWidget*>()) {
            // These three types cover the text fields, the DHCP box and the eye button. The push
            // buttons are checked by name below, because Cancel is one of them and must stay
            // enabled.
            if (qobject_cast<QLineEdit*>(input) || qobject_cast<QCheckBox*>(input) || qobject_cast<QToolButton*>(input))
                QVERIFY2(!input->isEnabled(), qPrintable(input->accessibleName()));
        }
        for (const QString& text : {QStringLiteral("Next"), QStringLiteral("USB"), QStringLiteral("WiFi")})
            QVERIFY(!button(page, text)->isEnabled());
        QCOMPARE(labelText(page, QStringLiteral("percentage")), QStringLiteral("56%"));
        QCOMPARE(labelText(page, QStringLiteral("configurationStatus")),
                 QStringLiteral("Checking connection (attempt 3/15)..."));
        auto* dimming = qobject_cast<QGraphicsOpacityEffect*>(
            page.findChild<QWidget*>(QStringLiteral("wifiArea"))->graphicsEffect());
        // Polled, since the dimming need not have reached its final value when the run begins.
        QTRY_COMPARE(dimming->opacity(), 0.6);
        QPushButton* cancel = button(page, QStringLiteral("Cancel"));
        QVERIFY(actionEndsApplication([cancel] { QTest::mouseClick(cancel, Qt::LeftButton); }));
    }

    // What the printer and the system say is shown as they said it: markup in it stays text
    // (what a screen reader reads is what is drawn).
    void repliesAreShownAsPlainText()
    {
        WiFiPage shown;
        Step3View& page = shown.page;
        NetworkConfigurationPage& run = shown.run;
        run.beginConfiguration();
        // Drawn as rich text, the tags would vanish and the address turn italic, so the comparison
        // with the unchanged string would fail.
        const QString status = QStringLiteral("Testing network connectivity to <i>10.0.0.2</i>...");
        run.setConfigurationStatus(status);
        QCOMPARE(accessibleText(*page.findChild<QLabel*>(QStringLiteral("configurationStatus"))), status);
        // The line break at the end belongs to the reply too, and the label must keep it just as
        // it keeps the tags.
        const InstallerError error = InstallerError::networkConfigurationFailed(
            QStringLiteral("Invalid response from device: <b>ERR</b><br>next\r\n"));
        run.failConfiguration(error);
        QCOMPARE(accessibleText(*page.findChild<QLabel*>(QStringLiteral("errorDescription"))),
                 error.errorDescription());
    }

    void failureStaysShownUntilTheNextRun()
    {
        // Declared before the page because the action holds a reference to it and is kept by the
        // page.
        int movedOn = 0;
        WiFiPage shown([&]() -> QCoro::Task<> {
            ++movedOn;
            co_return;
        });
        Step3View& page = shown.page;
        NetworkConfigurationPage& run = shown.run;
        run.beginConfiguration();
        run.setConfigurationProgress(35);
        run.setConfigurationStatus(QStringLiteral("Configuring WiFi network..."));
        const InstallerError error =
            InstallerError::networkConfigurationFailed(QStringLiteral("Failed to configure WiFi and network settings"));
        run.failConfiguration(error);
        QVERIFY(!page.isConfiguring());
        // A failure sets the progress back to 0 but keeps the last status text, which still names
        // the step that was under way.
        QCOMPARE(page.configurationProgress().completedUnitCount, 0);
        QCOMPARE(page.configurationStatus(), QStringLiteral("Configuring WiFi network..."));
        QCOMPARE(labelText(page, QStringLiteral("errorDescription")), error.errorDescription());
        QCOMPARE(labelText(page, QStringLiteral("errorSuggestion")), error.recoverySuggestion());
        // The inputs are live again after a failure, so the user can correct a value and try once
        // more.
        QVERIFY(field(page, QStringLiteral("WiFi Network Name (SSID)"))->isEnabled());
        // Switching to USB keeps the error; Next then leaves the page with it, once.
        QTest::mouseClick(button(page, QStringLiteral("USB")), Qt::LeftButton);
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("errorDescription"))->isVisible());
        QPushButton* next = button(page, QStringLiteral("Next"));
        // Two clicks in a row must call the action once. The error is still set afterwards:
        // neither changing the connection nor leaving the page clears it.
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(movedOn, 1);
        QCOMPARE(page.configurationError(), std::optional<InstallerError>(error));
    }
};

} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    // The application object has to exist before any widget. The test object comes next and brings
    // up the private bus with it, before the first page can ask for the system bus.
    QApplication application(argc, argv);
    ConnectionPageTest test;
    // The result is the number of failed tests, so the process exits with 0 only when none has
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "connection_page_test.moc"

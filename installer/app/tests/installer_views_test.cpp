// The installer's pages and window that need no printer, driven through their real widgets.

#include "app/application_error_view.h"
#include "app/installer_main_view.h"
#include "app/installer_settings.h"
#include "app/installer_step_template_view.h"
#include "app/network_configuration.h"
#include "app/portable_printer_installer_app.h"
#include "app/step1_view.h"
#include "app/step3_view.h"
#include "app/step5_view.h"
#include "app/tests/desktop_checks.h"
#include "app/tests/view_test_support.h"
#include "look/theme.h"
#include "platform/tests/captured_output.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace installer::app {

// Drives real widgets with simulated clicks and keys, then checks what they show and what the
// wizard state holds. Qt Test runs each private slot as a test of its own, and a slot whose name
// ends in _data supplies the rows for its namesake. The tests work at three levels: a single page
// or frame, an InstallerMainView moved through its state, and the whole application window over a
// temporary bundle. Windows live on the stack, so each test or row starts with new ones. Checks
// made with QTRY let the event loop run until the value arrives; the plain ones demand it at once.
class InstallerViewsTest : public QObject {
    Q_OBJECT
private:
    // A welcome page in a window of its own, with its Next counting the calls of onNext; while
    // `holdOnNext` is set, onNext does not return.
    struct WelcomePage {
        // The counter and the flag are declared ahead of `page`, whose closure uses them through
        // `this`: they exist before the page is built and outlive it.
        int nextCalls = 0;
        bool holdOnNext = false;
        // The count rises before the first suspension, so a test can compare it straight after a
        // click. A held call looks at the flag again every 10 ms, which needs a running event
        // loop.
        Step1View page{[this]() -> QCoro::Task<> {
            ++nextCalls;
            while (holdOnNext)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }};
        WelcomePage()
        {
            // Showing and activating are only requests to the window system. A test that sends
            // keys has to wait until the window is active.
            page.show();
            page.activateWindow();
        }
        QCheckBox& toggle() { return *page.findChild<QCheckBox*>(); }
        QPushButton& next() { return *button(page, QStringLiteral("Next")); }
        // Clicks 4 pixels from the left edge, on the box itself. The default position is the
        // widget's centre, which in a wide check box can lie outside the part that reacts.
        void flipToggle() { QTest::mouseClick(&toggle(), Qt::LeftButton, {}, QPoint(4, toggle().height() / 2)); }
    };

private slots:
    void templateGrowsWithItsContent_data()
    {
        QTest::addColumn<QSize>("contentMinimum");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QRect>("expectedContentGeometry");
        // Content sits at the top-left of the column: 20 gap + 160 banner + 25 padding across,
        // 8 + 15 padding down. The frame is at least 600 x 366 and grows by what the content
        // needs beyond 370 x 320.
        QTest::newRow("short content") << QSize(100, 40) << QSize(600, 366) << QRect(205, 23, 100, 40);
        // 500 is 180 more than 320, so the height is 366 + 180 = 546. The width of 100 is below
        // 370 and leaves the frame at 600.
        QTest::newRow("tall content") << QSize(100, 500) << QSize(600, 546) << QRect(205, 23, 100, 500);
        // 600 is 230 more than 370, so the width is 600 + 230 = 830, with the height at its least.
        QTest::newRow("wide content") << QSize(600, 40) << QSize(830, 366) << QRect(205, 23, 600, 40);
    }
    void templateGrowsWithItsContent()
    {
        QFETCH(QSize, contentMinimum);
        QFETCH(QSize, frameSize);
        QFETCH(QRect, expectedContentGeometry);
        auto* content = new QWidget;
        content->setMinimumSize(contentMinimum);
        // A fixed policy keeps the layout from stretching the content, so its geometry is exactly
        // the minimum size of the row.
        content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        InstallerStepTemplateView frame(content);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_COMPARE(frame.size(), frameSize);
        // The visible region is clipped by the parents, so content of the right size that was
        // partly cut off would fail too. It is in the content's own coordinates and is moved into
        // the frame's for the comparison.
        const QRect visible = content->visibleRegion().boundingRect();
        QCOMPARE(visible.translated(content->mapTo(&frame, QPoint(0, 0))), expectedContentGeometry);
    }

    void welcomeNextFollowsTheToggle()
    {
        WelcomePage welcome;
        QVERIFY(QTest::qWaitForWindowActive(&welcome.page));
        QVERIFY(!welcome.next().isEnabled());

        // Neither a click nor Return does anything before the terms are accepted.
        QTest::mouseClick(&welcome.next(), Qt::LeftButton);
        // Return goes to the toggle, not to the button, so this covers the page's own handling of
        // the key.
        QTest::keyClick(&welcome.toggle(), Qt::Key_Return);
        QCOMPARE(welcome.nextCalls, 0);

        welcome.flipToggle();
        QVERIFY(welcome.page.hasAcceptedAgreement());
        QVERIFY(welcome.next().isEnabled());
        // Acceptance can be withdrawn: the second flip must disable Next again and make Return
        // ineffective, just as at the start.
        welcome.flipToggle();
        QVERIFY(!welcome.next().isEnabled());
        QTest::keyClick(&welcome.toggle(), Qt::Key_Return);
        QCOMPARE(welcome.nextCalls, 0);

        welcome.flipToggle();
        QTest::keyClick(&welcome.toggle(), Qt::Key_Return);
        QCOMPARE(welcome.nextCalls, 1);
        QTest::mouseClick(&welcome.next(), Qt::LeftButton);
        QCOMPARE(welcome.nextCalls, 2);

        // While onNext runs (the main view's probe), Next is disabled: neither a click nor
        // Return asks again. Once it returns, the page is as it was.
        welcome.holdOnNext = true;
        // The click returns while onNext is still suspended, which leaves the page in its busy
        // state for the checks that follow.
        QTest::mouseClick(&welcome.next(), Qt::LeftButton);
        QCOMPARE(welcome.nextCalls, 3);
        QVERIFY(!welcome.next().isEnabled());
        QTest::mouseClick(&welcome.next(), Qt::LeftButton);
        QTest::keyClick(&welcome.toggle(), Qt::Key_Return);
        QCOMPARE(welcome.nextCalls, 3);
        welcome.holdOnNext = false;
        // Needs retrying: the held call sees the cleared flag only when its 10 ms timer next
        // fires.
        QTRY_VERIFY(welcome.next().isEnabled());
        QVERIFY(welcome.page.hasAcceptedAgreement());
        // Still 3: the click and the Return made during the hold were dropped, not queued for
        // later.
        QCOMPARE(welcome.nextCalls, 3);
    }

    void termsLinkOpensTheTermsPage()
    {
        // Set up before the click, for the scheme of the terms address, so the opened address can
        // be read from `opened`.
        const UrlRecorder recorder(termsPageAddress().scheme());
        WelcomePage welcome;
        QVERIFY(QTest::qWaitForWindowExposed(&welcome.page));
        auto* terms = welcome.page.findChild<QLabel*>(QStringLiteral("terms"));
        QVERIFY(terms);
        const QFontMetrics metrics(terms->font());
        // The link is part of the label's text and has no widget to click. The point is the width
        // of the words before it plus 12 pixels, half a line down, measured in the label's own
        // font. If the wording before the link changes, this string must change with it.
        const QPoint onLink(metrics.horizontalAdvance(QStringLiteral("To install, simply accept the ")) + 12,
                            terms->contentsRect().top() + metrics.height() / 2);
        QTest::mouseClick(terms, Qt::LeftButton, {}, onLink);
        QCOMPARE(recorder.opened, QList<QUrl>{termsPageAddress()});
    }

    void completionPageGetsTheInstalledPrinter()
    {
        InstallerMainView wizard;
        wizard.state().setIsWiFi(true);
        wizard.recordInstalledPrinter(QStringLiteral("Front Desk"));
        // The connection type and the printer are recorded before the step changes, so the
        // completion page appears with both already known.
        wizard.state().setCurrentStep(InstallerStep::step5_complete);
        auto* page = qobject_cast<Step5View*>(wizard.currentPage());
        QVERIFY(page);
        QCOMPARE(page->installedPrinterName(), QStringLiteral("Front Desk"));
        QCOMPARE(page->connectionType(), QStringLiteral("wifi"));
        // The two names differ on purpose: the installed name keeps its space, while printerName()
        // has an underscore in its place.
        QCOMPARE(page->printerName(), QStringLiteral("Front_Desk"));
    }

    void connectionPageEditsTheLiveWizardState()
    {
        InstallerMainView wizard;
        wizard.show();
        wizard.state().setCurrentStep(InstallerStep::step3_configure);
        auto* page = qobject_cast<Step3View*>(wizard.currentPage());
        QVERIFY(page);
        auto* name = page->findChild<QLineEdit*>();
        // Emptied first, so that the state ends up with the typed text alone.
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Shelf printer"));
        // Compared before Next is pressed: the edit has to reach the state as it is typed, not
        // when the page is left.
        QCOMPARE(wizard.state().printerName(), QStringLiteral("Shelf printer"));
        // USB: Next goes on to the installation page.
        QTest::mouseClick(button(*page, QStringLiteral("Next")), Qt::LeftButton);
        QCOMPARE(wizard.state().currentStep(), InstallerStep::step4_install);
    }

    void stepClosuresMoveTheLiveWizard()
    {
        // Capture starts before the wizard exists, so it covers the whole run up to finish().
        const platform::CapturedOutput output;
        InstallerMainView wizard;
        QCOMPARE(wizard.state().currentStep(), InstallerStep::step1_welcome);
        QVERIFY(qobject_cast<Step1View*>(wizard.currentPage()));
        QVERIFY(wizard.state().installedPrinterName().isEmpty());
        wizard.goToInstall();
        QCOMPARE(wizard.state().currentStep(), InstallerStep::step4_install);
        wizard.recordInstalledPrinter(QStringLiteral("Tavrin Portable Printer"));
        wizard.goToComplete();
        QCOMPARE(wizard.state().currentStep(), InstallerStep::step5_complete);
        QCOMPARE(wizard.state().installedPrinterName(), QStringLiteral("Tavrin Portable Printer"));
        // Reaching the last step must not announce the end; that is left to finish().
        QVERIFY(output.linesStartingWith(QStringLiteral("Installer finished")).isEmpty());
        wizard.finish();
        QCOMPARE(wizard.state().currentStep(), InstallerStep::step5_complete);
        // Comparing the whole list also fails if the line is written twice.
        QCOMPARE(output.linesStartingWith(QStringLiteral("Installer finished")), QStringList{"Installer finished"});
    }

    void completeBundleShowsTheWizard()
    {
        // Declared before the window, so the bundle outlives it.
        const TemporaryBundle resources(requiredResourceFileNames());
        PortablePrinterInstallerApp window(resources.bundle());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.bundleValidationError());
        QVERIFY(window.mainView());
        QVERIFY(qobject_cast<Step1View*>(window.mainView()->currentPage()));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tavrin Portable Printer Installer"));
        // Opens at the page's size, the template's 600 points across and its button bar, as
        // its least; the user may enlarge it, and it keeps what the user chose.
        QCOMPARE(window.width(), 600);
        QCOMPARE(window.minimumSize(), window.size());
        const QSize opened = window.size();
        window.resize(opened + QSize(200, 150));
        // Gives pending layout work the chance to undo the user's size before it is compared.
        QTest::qWait(50);
        QCOMPARE(window.size(), opened + QSize(200, 150));
        // 400 x 300 is below the minimum, so Qt holds the window at the size it opened with.
        window.resize(400, 300);
        QCOMPARE(window.size(), opened);
    }

    // On a screen too small for the page at a large font the window stays on the screen and the
    // page scrolls within itself; Tab brings the last field into sight.
    void aPageTallerThanTheScreenScrollsWithinItself()
    {
        const QFont previous = QApplication::font();
        QFont large = previous;
        large.setPointSize(14);
        QApplication::setFont(large);
        const TemporaryBundle resources(requiredResourceFileNames());
        PortablePrinterInstallerApp window(resources.bundle());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WizardState& state = window.mainView()->state();
        // Wi-Fi with DHCP off brings in the address fields, among them the Gateway and Subnet Mask
        // used below.
        state.setIsWiFi(true);
        state.setSsid(QStringLiteral("Office"));
        state.setUseDHCP(false);
        state.setCurrentStep(InstallerStep::step3_configure);
        auto* page = qobject_cast<Step3View*>(window.mainView()->currentPage());
        NetworkConfigurationPage& run = *page;
        // Each of the 400 letters becomes "word ", giving 2000 characters with spaces at which the
        // message can wrap, so it adds height to the page.
        run.failConfiguration(InstallerError::networkConfigurationFailed(
            QString(400, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word "))));
        QTest::qWait(50);
        const int screenHeight = window.screen()->availableGeometry().height();
        // Put back before the checks below, because a failing check returns at once and would
        // leave the large font to later tests.
        QApplication::setFont(previous);
        QVERIFY(window.frameGeometry().height() <= screenHeight);
        auto* area = window.findChild<QScrollArea*>();
        // There must be something to scroll; otherwise the visibility check at the end would prove
        // nothing.
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QWidget* gateway = widgetNamed(*page, QStringLiteral("Gateway"));
        gateway->setFocus();
        QWidget* mask = widgetNamed(*page, QStringLiteral("Subnet Mask"));
        mask->setFocus();
        QTest::keyClick(mask, Qt::Key_Tab);
        // Pins the tab order: Gateway comes directly after Subnet Mask.
        QCOMPARE(QApplication::focusWidget(), gateway);
        // The field's rectangle is mapped into the viewport and must lie wholly inside it; a
        // partly visible field fails.
        const QRect inViewport(gateway->mapTo(area->viewport(), QPoint(0, 0)), gateway->size());
        QVERIFY(area->viewport()->rect().contains(inViewport));
    }

    void incompleteBundleShowsTheErrorView_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("missing");
        const QStringList required = requiredResourceFileNames();
        // Rows index the required names by position, so the order of that list matters: here the
        // first is present and the second is reported missing.
        QTest::newRow("filter missing") << QStringList{required[0]} << QStringList{required[1]};
        QTest::newRow("description file missing") << QStringList{required[1]} << QStringList{required[0]};
        QTest::newRow("both missing") << QStringList{} << required;
    }
    void incompleteBundleShowsTheErrorView()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, missing);
        const TemporaryBundle resources(present);
        PortablePrinterInstallerApp window(resources.bundle());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const InstallerError expected = InstallerError::bundleValidationFailed(missing);
        QCOMPARE(window.bundleValidationError(), std::optional<InstallerError>(expected));
        // Retried because the main view may go only once the event loop has run.
        QTRY_VERIFY(!window.mainView());
        auto* view = window.findChild<ApplicationErrorView*>();
        QVERIFY(view && view->isVisible());
        QCOMPARE(labelText(*view, QStringLiteral("errorDescription")), expected.errorDescription());
        QCOMPARE(labelText(*view, QStringLiteral("recoverySuggestion")), expected.recoverySuggestion());
        // This is smaller than the wizard's minimum width of 600, so that minimum must no longer
        // hold once the error view has taken over.
        QTRY_COMPARE(window.size(), QSize(400, 300));
    }

    void cancelAndQuitEndTheApplication_data()
    {
        QTest::addColumn<QString>("situation");
        // Two welcome rows, because Cancel has to work whether or not the terms are accepted,
        // unlike Next.
        QTest::newRow("welcome, terms not accepted") << QStringLiteral("welcome");
        QTest::newRow("welcome, terms accepted") << QStringLiteral("welcome accepted");
        QTest::newRow("connection") << QStringLiteral("connection");
        QTest::newRow("application error") << QStringLiteral("error");
    }
    void cancelAndQuitEndTheApplication()
    {
        QFETCH(QString, situation);
        // An empty bundle fails validation, which is how the error row gets its view; the other
        // rows need the complete one.
        const TemporaryBundle resources(situation == QStringLiteral("error") ? QStringList{}
                                                                             : requiredResourceFileNames());
        PortablePrinterInstallerApp window(resources.bundle());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (situation == QStringLiteral("welcome accepted"))
            window.findChild<QCheckBox*>()->setChecked(true);
        if (situation == QStringLiteral("connection"))
            window.mainView()->state().setCurrentStep(InstallerStep::step3_configure);
        QPushButton* end =
            button(window, situation == QStringLiteral("error") ? QStringLiteral("Quit") : QStringLiteral("Cancel"));
        QVERIFY(end);
        // The click is handed over as a closure, so the helper decides when it happens and can
        // observe its effect.
        QVERIFY(actionEndsApplication([end] { QTest::mouseClick(end, Qt::LeftButton); }));
    }
};

} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    // Widgets and the theme need the application object, so it comes first.
    QApplication application(argc, argv);
    // Applied before any test runs, so the sizes checked are those of themed widgets.
    installer::look::theme::apply(application);
    InstallerViewsTest test;
    // The exit code comes from qExec: zero when no test failed.
    return QTest::qExec(&test, argc, argv);
}

#include "installer_views_test.moc"

// The installer as a desktop program: what screen readers hear, whether texts and outlines read
// in a light and a dark palette, where the keyboard goes, which translation is loaded, and what
// a broken bundle says on standard output. Pages are shown on an empty simulated USB bus, so
// the detection page probes no real device.

#include "app/application_error_view.h"
#include "app/installer_settings.h"
#include "app/installer_step_template_view.h"
#include "app/network_configuration.h"
#include "app/portable_printer_installer_app.h"
#include "app/step1_view.h"
#include "app/step2_view.h"
#include "app/step3_view.h"
#include "app/step4_view.h"
#include "app/step5_view.h"
#include "app/tests/desktop_checks.h"
#include "app/tests/view_test_support.h"
#include "app/wizard_state.h"
#include "look/busy_indicator.h"
#include "look/contrast.h"
#include "look/theme.h"
#include "platform/desktop_integration.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QTranslator>
#include <qcoro/qcorotimer.h>

#include <functional>
#include <memory>

namespace installer::app {

using look::contrastRatio;

namespace {

// Doubles as the accessible name of the terms label, so it has to match the page's text to the
// letter for widgetNamed and the Tab chains.
const QString termsText = QStringLiteral("To install, simply accept the license agreement.");

// One page of the installer in a window of its own, counting its calls of onNext; while
// `holdOnNext` is set, onNext keeps running.
struct ShownPage {
    // Counted when the action starts, whereas onNextFinished is set when it ends. Together they
    // tell a second start from a slow first one.
    int nextCalls = 0;
    bool onNextFinished = false;
    bool holdOnNext = false;
    WizardState state; // the wizard's values, for the pages that edit them
    std::unique_ptr<QWidget> page;
    // What the page does by itself once on screen, waited for before it is looked at.
    std::function<bool()> settled = [] { return true; };
    std::function<void()> cleanup; // after the page has gone

    // The page goes first, while the counters and the wizard state it may still use are alive. The
    // cleanup follows, for work that must not happen under a living page.
    ~ShownPage()
    {
        page.reset();
        if (cleanup)
            cleanup();
    }

    StepAction onNext()
    {
        // The action keeps a pointer to this object, so the object has to stay where it is for as
        // long as the page may call it. makePage therefore hands it out in a unique_ptr, whose
        // move leaves the object's address unchanged.
        return [this]() -> QCoro::Task<> {
            ++nextCalls;
            // The flag is read again every 10 ms with the event loop running in between, so the
            // page stays responsive. With the flag unset the action finishes without suspending.
            while (holdOnNext)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            onNextFinished = true;
        };
    }

    void show()
    {
        page->show();
        page->activateWindow();
        // Keyboard focus is only given inside an active window, and the focus and key tests depend
        // on it.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // Polls the page's own condition, so a check does not look at a half-filled page.
        QVERIFY(QTest::qWaitFor(settled));
    }
};

// Some values are the same view in another state: welcomeAccepted is the welcome page with the
// agreement accepted, and three values share the connection view. A new value needs a case in
// makePage, or `page` stays null and show() fails on it.
enum class Page {
    welcome,
    welcomeAccepted,
    detection,
    connection,
    connectionWiFi,
    configuring,
    installing,
    installationFailed,
    completion,
    error,
};

// The empty simulated USB bus the pages are shown on; a row may plug a printer in for a while.
tests::usbsim::UsbSimulator* simulatedBus = nullptr;

// Builds the page without showing it; the caller does that with show(), once the palette it wants
// is in force.
std::unique_ptr<ShownPage> makePage(Page which)
{
    auto shown = std::make_unique<ShownPage>();
    switch (which) {
    case Page::welcome:
    case Page::welcomeAccepted: {
        // Held by its concrete type first, because ShownPage keeps only a QWidget and the setter
        // belongs to the view.
        auto page = std::make_unique<Step1View>(shown->onNext());
        page->setHasAcceptedAgreement(which == Page::welcomeAccepted);
        shown->page = std::move(page);
        break;
    }
    case Page::detection: shown->page = std::make_unique<Step2View>(shown->onNext()); break;
    case Page::connection:
    case Page::connectionWiFi:
    case Page::configuring: {
        // WiFi with DHCP off brings up the address fields as well. The state is set before the
        // view is built, so the view starts out with these values.
        if (which != Page::connection) {
            shown->state.setIsWiFi(true);
            shown->state.setUseDHCP(false);
        }
        auto page = std::make_unique<Step3View>(shown->onNext(), shown->state);
        // The same WiFi page as connectionWiFi, put into its configuring state before it is shown.
        if (which == Page::configuring)
            static_cast<NetworkConfigurationPage&>(*page).beginConfiguration();
        shown->page = std::move(page);
        break;
    }
    case Page::installing: {
        // A printer on the bus and a privileged run that takes its time: the page stays busy.
        const auto printer = simulatedBus->addPrinter({});
        // The command sleeps for one second, which leaves time for a test to look at the busy
        // page. The 300 ms that escapeActsAsCancel waits have to fit in it.
        auto page = std::make_unique<Step4View>(
            shown->onNext(), [](const QString&) {}, QStringLiteral("USB"), QString(), std::nullopt,
            WizardState::defaultPrinterName,
            InstallationSetup{platform::ApplicationBundle::main(), shellLauncher(QStringLiteral("sleep 1"))});
        // The raw pointer is taken before the page is moved into `shown`; the move passes on
        // ownership and leaves the view where it is.
        shown->settled = [view = page.get()] { return view->completedUnits() == 50; };
        // Runs after the page has been destroyed. The 1500 ms outlast the one-second command, so
        // the printer is unplugged only when the run is over; a printer left behind would keep the
        // installationFailed page from failing as it should.
        shown->cleanup = [printer] {
            QTest::qWait(1500); // the run ends
            simulatedBus->removePrinter(printer);
        };
        shown->page = std::move(page);
        break;
    }
    case Page::installationFailed: {
        // No printer on the bus: the USB path fails before anything runs, and the page shows
        // its failure panel.
        auto page = std::make_unique<Step4View>(
            shown->onNext(), [](const QString&) {}, QStringLiteral("USB"), QString(), std::nullopt,
            WizardState::defaultPrinterName,
            InstallationSetup{platform::ApplicationBundle::main(), shellLauncher(QStringLiteral("exit 1"))});
        // Waits until the attempt has ended, since the failure panel belongs to the state after
        // it.
        shown->settled = [view = page.get()] { return !view->isInstalling(); };
        shown->page = std::move(page);
        break;
    }
    case Page::completion: {
        // No scheduler answers here: the page offers the default sizes, and says in red that
        // its test label could not be printed.
        auto page = std::make_unique<Step5View>(shown->onNext(), QStringLiteral("usb"), QStringLiteral("Front Desk"));
        // Both conditions are needed: the paper sizes fill a picker that the Tab chain reads, and
        // the print status is the red text whose contrast is measured.
        shown->settled = [view = page.get()] { return !view->isLoadingPaperSizes() && !view->printStatus().isEmpty(); };
        shown->page = std::move(page);
        break;
    }
    case Page::error:
        // The error is made directly with one file name, so no bundle has to be broken. This page
        // gets no onNext, and nextCalls stays 0.
        shown->page = std::make_unique<ApplicationErrorView>(
            InstallerError::bundleValidationFailed({QStringLiteral("tavrin-portable-printer-filter")}));
        break;
    }
    return shown;
}

// Adds two rows for one page: "welcome" becomes "welcome, light" with false and "welcome, dark"
// with true. The columns for the page and the flag have to be declared before, in that order.
void addPaletteRows(const char* name, Page page)
{
    QTest::newRow(qPrintable(QStringLiteral("%1, light").arg(QString::fromLatin1(name)))) << page << false;
    QTest::newRow(qPrintable(QStringLiteral("%1, dark").arg(QString::fromLatin1(name)))) << page << true;
}

// Two decimals, as in the expected ratios and in the faults of lowContrastTexts.
QString ratioText(double ratio) { return QString::number(ratio, 'f', 2); }

// The application's style made from that key and mended as the installer mends the desktop's,
// for as long as it lives; then Fusion again.
class ScopedStyle {
public:
    explicit ScopedStyle(const QString& key) { use(key); }
    // Goes back to Fusion by name and does not restore the style that was set before, so scopes of
    // this kind cannot be nested.
    ~ScopedStyle() { use(QStringLiteral("fusion")); }
    ScopedStyle(const ScopedStyle&) = delete;
    ScopedStyle& operator=(const ScopedStyle&) = delete;

private:
    static void use(const QString& key)
    {
        // The theme is applied after the style is set, because it works on the style the
        // application has by then. QApplication takes ownership of the new style and deletes the
        // old one. The key must be one the factory knows, as an unknown one yields a null style.
        QApplication::setStyle(QStyleFactory::create(key));
        look::theme::apply(*qApp);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot with a partner ending in
// _data runs once for each row the partner adds. The tests share one application, with its
// palette, style, font and translators, and one simulated bus, so what a test changes there has to
// be put back for the next.
class InstallerDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void contrastFollowsTheGuidelines_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x80, 0x40, 0x20) << QColor(0x80, 0x40, 0x20) << 1.0;
        // The guidelines' own threshold examples: #767676 just passes on white, #777777 does not.
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        // Together with the row before it this brackets the limit of 4.5 for text: 4.54 passes and
        // 4.48 does not.
        QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        // The lighter colour comes first here and second in the rows before. Blue has a luminance
        // of 0.0722, so the ratio is 1.05 / 0.1222 = 8.59.
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(0x00, 0x00, 0xff) << 8.59;
    }
    void contrastFollowsTheGuidelines()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected values are rounded to two decimals, hence the tolerance. It is still much
        // smaller than the 0.06 between the two greys.
        QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(ratioText(contrastRatio(a, b))));
    }

    void colourMovedToContrastKeepsItsHue()
    {
        const QColor pale(0xff, 0xb0, 0xb0);
        // On white the pale red has to become darker; on black, in the next call, the dark red has
        // to become lighter. Both directions are covered.
        const QColor onWhite = look::withContrast(pale, {QColor(Qt::white)}, look::textContrast);
        const QColor onBlack = look::withContrast(QColor(0x60, 0x00, 0x00), {QColor(Qt::black)}, 4.5);
        // The upper bound matters as much as the lower: a result that jumped to black would read
        // very well at 21, but the colour would be lost. The move has to stop soon after the
        // limit.
        QVERIFY(contrastRatio(onWhite, Qt::white) >= 4.5 && contrastRatio(onWhite, Qt::white) < 4.8);
        QVERIFY(contrastRatio(onBlack, Qt::black) >= 4.5 && contrastRatio(onBlack, Qt::black) < 4.8);
        QCOMPARE(onWhite.hslHue(), pale.hslHue());
        // A colour that already reads is left alone.
        QCOMPARE(look::withContrast(Qt::black, {QColor(Qt::white)}, 4.5), QColor(Qt::black));
    }

    void themeColoursReadInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void themeColoursReadInLightAndDark()
    {
        using namespace look::theme;
        QFETCH(bool, dark);
        // Must come before the table below, whose colours are worked out from the palette in force
        // when the functions are called.
        const ScopedPalette palette(dark ? darkPalette() : lightPalette());
        // Colours used for text need the text ratio, while the control outline and green are held
        // to the lower one for shapes.
        const struct {
            const char* name;
            QColor colour;
            double needed;
        } colours[] = {
            {"foreground", foreground(), look::textContrast},
            {"secondary foreground", secondaryForeground(), look::textContrast},
            {"link", link(), look::textContrast},
            {"accent", accent(), look::textContrast},
            {"red", red(), look::textContrast},
            {"control outline", controlOutline(), look::outlineContrast},
            {"green", green(), look::outlineContrast},
        };
        for (const auto& each : colours) {
            // Seven colours on two backgrounds make 14 checks in each palette. The first one that
            // fails ends the row and names the colour, the background and the ratio.
            for (const QColor& background : {windowBackground(), barMaterial()}) {
                const double ratio = contrastRatio(each.colour, background);
                QVERIFY2(ratio >= each.needed, qPrintable(QStringLiteral("%1 %2 on %3: %4")
                                                              .arg(QString::fromLatin1(each.name), each.colour.name(),
                                                                   background.name(), ratioText(ratio))));
            }
        }
        // An outline also borders the inside of a field, which is filled with the base colour and
        // not with the window's.
        const QColor base = QApplication::palette().color(QPalette::Base);
        QVERIFY(contrastRatio(controlOutline(), base) >= look::outlineContrast);
        // The link colour reaches rich text through the application palette.
        QCOMPARE(QApplication::palette().color(QPalette::Link), link());
    }

    // Qt's fallback style draws the edges of check boxes and fields itself, also under a proxy
    // of another name (as desktop settings tools install one): the edge's pixels must reach 3:1
    // against the window around the control and the field inside it.
    void controlOutlinesRead_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("dark");
        // Two styles, two controls and two palettes give eight rows, named like "fusion, check
        // box, light".
        for (const char* style : {"fusion", "tavrin-fusion-proxy"}) {
            for (const char* control : {"check box", "field"}) {
                for (const bool dark : {false, true})
                    QTest::addRow("%s, %s, %s", style, control, dark ? "dark" : "light")
                        << QString::fromLatin1(style) << QString::fromLatin1(control) << dark;
            }
        }
    }
    void controlOutlinesRead()
    {
        QFETCH(QString, style);
        QFETCH(QString, control);
        QFETCH(bool, dark);
        // The proxy comes from a plugin, so a missing plugin is caught here, before ScopedStyle
        // asks the factory for it. The message lists the styles that were found.
        QVERIFY2(QStyleFactory::keys().contains(style, Qt::CaseInsensitive),
                 qPrintable(QStyleFactory::keys().join(u' ')));
        // The style is set before the palette because lightPalette() asks the current style. On
        // leaving, the order is reversed and the palette is put back first.
        const ScopedStyle desktopStyle(style);
        const ScopedPalette palette(dark ? darkPalette() : lightPalette());
        std::unique_ptr<QWidget> widget;
        QRect box;
        if (control == QStringLiteral("check box")) {
            auto checkBox = std::make_unique<QCheckBox>(QStringLiteral("I accept"));
            checkBox->resize(checkBox->sizeHint());
            QStyleOptionButton option;
            option.initFrom(checkBox.get());
            // Only the indicator matters; the check box's own rectangle also takes in the text
            // beside it.
            box = checkBox->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, checkBox.get());
            widget = std::move(checkBox);
        } else {
            auto field = std::make_unique<QLineEdit>();
            field->resize(160, field->sizeHint().height());
            // The frame of a field runs along the edge of the widget, so the whole rectangle is
            // the box.
            box = field->rect();
            widget = std::move(field);
        }
        // grab() draws the widget without showing it, so it has no focus and its plain outline is
        // measured. Widget coordinates are used as pixel positions below, which presumes one
        // device pixel per point.
        const QImage image = widget->grab().toImage();
        // Halfway down the left edge the outline is straight; at a corner a rounded edge would be
        // blended with its surroundings.
        const int y = box.center().y();
        const QColor window = widget->palette().color(QPalette::Window);
        const QColor edge = image.pixelColor(box.left(), y);
        // The box is unchecked and the field is empty, so the pixel in the middle shows the plain
        // filling.
        const QColor inside = image.pixelColor(box.center().x(), y);
        // The edge has to stand out on both sides, or the control would seem to melt into either
        // the window or its own filling.
        for (const QColor& around : {window, inside}) {
            QVERIFY2(contrastRatio(edge, around) >= look::outlineContrast,
                     qPrintable(QStringLiteral("%1 on %2: %3")
                                    .arg(edge.name(), around.name(), ratioText(contrastRatio(edge, around)))));
        }
    }

    void textStylesFollowTheDefaultFont_data()
    {
        QTest::addColumn<int>("bodyPixels");
        QTest::newRow("small desktop font") << 12;
        QTest::newRow("large desktop font") << 20;
    }
    void textStylesFollowTheDefaultFont()
    {
        using look::theme::TextStyle;
        QFETCH(int, bodyPixels);
        const QFont previous = QApplication::font();
        QFont desktop(QStringLiteral("DejaVu Serif"));
        // Set in pixels, so the expected sizes do not depend on the screen's resolution.
        desktop.setPixelSize(bodyPixels);
        QApplication::setFont(desktop);
        const auto pixels = [](TextStyle style) { return look::theme::pixelSize(style); };
        // Headlines have the size of body text and differ by weight alone, which is checked
        // further down.
        QCOMPARE(pixels(TextStyle::body), bodyPixels);
        QCOMPARE(pixels(TextStyle::headline), bodyPixels);
        // The factors are relative to a body size of 13. A body of 12 gives 15.69, rounded to 16;
        // a body of 20 gives 26.15, rounded to 26.
        QCOMPARE(pixels(TextStyle::title2), qRound(bodyPixels * 17 / 13.0));
        // 12 gives 13.85 and so 14; 20 gives 23.08 and so 23.
        QCOMPARE(pixels(TextStyle::title3), qRound(bodyPixels * 15 / 13.0));
        // 12 gives 10.15 and so 10; 20 gives 16.92 and so 17.
        QCOMPARE(pixels(TextStyle::caption), qRound(bodyPixels * 11 / 13.0));
        QVERIFY(look::theme::font(TextStyle::headline).bold());
        // A style derived from the desktop's font has to keep its family as well as follow its
        // size.
        QCOMPARE(look::theme::boldFont(TextStyle::title2).family(), desktop.family());
        QApplication::setFont(previous);
    }

    void pagesAreNamedAndReadable_data()
    {
        QTest::addColumn<Page>("which");
        QTest::addColumn<bool>("dark");
        // Ten pages in two palettes make 20 rows. The installing page adds the 1.5 seconds its
        // cleanup waits to each of its two.
        addPaletteRows("welcome", Page::welcome);
        addPaletteRows("welcome, accepted", Page::welcomeAccepted);
        addPaletteRows("detection", Page::detection);
        addPaletteRows("connection, USB", Page::connection);
        addPaletteRows("connection, WiFi with a static address", Page::connectionWiFi);
        addPaletteRows("configuring", Page::configuring);
        addPaletteRows("installing", Page::installing);
        addPaletteRows("installation failed", Page::installationFailed);
        addPaletteRows("completion", Page::completion);
        addPaletteRows("application error", Page::error);
    }
    void pagesAreNamedAndReadable()
    {
        QFETCH(Page, which);
        QFETCH(bool, dark);
        // Declared before the page, so the page is built under this palette and is gone before the
        // old one returns.
        const ScopedPalette palette(dark ? darkPalette() : lightPalette());
        const auto shown = makePage(which);
        shown->show();
        // Comparing with an empty list makes a failure print the first unnamed item, or the first
        // text that is hard to read.
        QCOMPARE(unnamedAccessibleItems(*shown->page), QStringList());
        QCOMPARE(lowContrastTexts(*shown->page), QStringList());
    }

    // Switching the desktop to dark while a page is on screen: dimmed and red texts and links follow.
    void textsFollowALaterPaletteChange_data()
    {
        QTest::addColumn<Page>("which");
        QTest::newRow("welcome") << Page::welcome;
        QTest::newRow("detection") << Page::detection;
        QTest::newRow("application error") << Page::error;
        QTest::newRow("completion, test label not printed") << Page::completion;
    }
    void textsFollowALaterPaletteChange()
    {
        QFETCH(Page, which);
        // The page is built and shown under the light palette, so any colour it works out only
        // once is a light one.
        const ScopedPalette light(lightPalette());
        const auto shown = makePage(which);
        shown->show();
        // Replaces the light palette under the living page and lets it handle the change. A colour
        // fixed when the page was built would now be measured against the dark background. On
        // leaving, the light palette comes back before the page is destroyed.
        const ScopedPalette dark(darkPalette());
        QCOMPARE(lowContrastTexts(*shown->page), QStringList());
    }

    // The painted symbols take the colours of the new palette too.
    void symbolsFollowALaterPaletteChange_data()
    {
        using look::theme::green;
        using look::theme::red;
        using look::theme::secondaryForeground;
        QTest::addColumn<Page>("which");
        QTest::addColumn<QString>("name");
        // Holds functions instead of colours: the rows are made before the palettes are switched,
        // and a theme colour depends on the palette at the time of the call.
        QTest::addColumn<QColor (*)()>("colour");
        QTest::newRow("installation failed") << Page::installationFailed << QStringLiteral("Warning") << &red;
        QTest::newRow("completion") << Page::completion << QStringLiteral("Installed") << &green;
        QTest::newRow("application error") << Page::error << QStringLiteral("Error") << &red;
        QTest::newRow("password's eye") << Page::connectionWiFi << QStringLiteral("Show password")
                                        << &secondaryForeground;
    }
    void symbolsFollowALaterPaletteChange()
    {
        QFETCH(Page, which);
        QFETCH(QString, name);
        using Colour = QColor (*)();
        // QFETCH declares a variable from the type's text followed by the name, which does not
        // work for a function pointer written out, hence the alias.
        QFETCH(Colour, colour);
        const ScopedPalette light(lightPalette());
        const auto shown = makePage(which);
        shown->show();
        const ScopedPalette dark(darkPalette());
        // The name picks the symbol out of the page, so this lookup also fails when a symbol loses
        // its accessible name.
        QWidget* const widget = widgetNamed(*shown->page, name);
        QVERIFY(widget);
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // A symbol is either the picture of a label or the icon of a button, such as the eye
        // beside the password.
        QVERIFY(label || button);
        // In this format the red, green and blue of a pixel are not multiplied by its alpha, so
        // they can be read as they are.
        const QImage image = (label ? label->pixmap() : button->icon().pixmap(button->iconSize()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // The symbol's solid pixels are its colour; its edges are that colour partly transparent.
        QColor solid;
        // Stops at the first opaque pixel in reading order. Both loops test `solid`, or the outer
        // one would go on and overwrite it from a later row.
        for (int y = 0; y < image.height() && !solid.isValid(); ++y) {
            for (int x = 0; x < image.width() && !solid.isValid(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 255)
                    solid = QColor::fromRgb(image.pixel(x, y));
            }
        }
        // Fails for an empty picture as well as for one without an opaque pixel.
        QVERIFY(solid.isValid());
        // The theme function is called only now, with the dark palette in force. The names compare
        // the colours as #rrggbb.
        QCOMPARE(solid.name(), colour().name());
    }

    // Pictures and indicators say what they show; a toggle says what it accepts.
    void picturesAndTogglesSayWhatTheyAre_data()
    {
        QTest::addColumn<Page>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("descriptionPart");
        // The description is matched by a part of it, so its wording may change around that part.
        QTest::newRow("banner") << Page::welcome << QStringLiteral("Tavrin Portable Printer")
                                << QStringLiteral("picture");
        QTest::newRow("toggle") << Page::welcome << QStringLiteral("I accept") << QStringLiteral("license agreement");
        QTest::newRow("terms link") << Page::welcome << termsText << QStringLiteral("web browser");
        QTest::newRow("usb diagram") << Page::detection
                                     << QStringLiteral("Diagram: the printer connected to the computer")
                                     << QStringLiteral("USB cable");
        QTest::newRow("waiting indicator") << Page::detection << QStringLiteral("Looking for the printer") << QString();
        QTest::newRow("error symbol") << Page::error << QStringLiteral("Error") << QString();
    }
    void picturesAndTogglesSayWhatTheyAre()
    {
        QFETCH(Page, which);
        QFETCH(QString, name);
        QFETCH(QString, descriptionPart);
        const auto shown = makePage(which);
        shown->show();
        QWidget* item = widgetNamed(*shown->page, name);
        // A widget that is missing or has another name is reported by the name that was looked
        // for.
        QVERIFY2(item, qPrintable(name));
        QVERIFY(accessibleText(*item, QAccessible::Description).contains(descriptionPart));
    }

    // Drawn pixel for pixel at every scale: the picture made for two device pixels per point
    // is used above one, resampled between the two.
    void picturesHaveThePixelsOfTheScreen_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("fromTwiceFile");
        // The picture measures 330 x 170 points at every scale: 1.5 makes 495 x 255 pixels and 2
        // makes 660 x 340.
        QTest::newRow("scale 1") << 1.0 << QSize(330, 170) << false;
        QTest::newRow("scale 1.5") << 1.5 << QSize(495, 255) << false;
        QTest::newRow("scale 2") << 2.0 << QSize(660, 340) << true;
    }
    void picturesHaveThePixelsOfTheScreen()
    {
        QFETCH(qreal, ratio);
        QFETCH(QSize, pixels);
        QFETCH(bool, fromTwiceFile);
        const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
        const QPixmap diagram = bundle.image(QStringLiteral("usb-diagram"), ratio);
        QCOMPARE(diagram.size(), pixels);
        QCOMPARE(diagram.devicePixelRatio(), ratio);
        // Only the number of pixels may grow with the scale; the size in points, which layouts
        // use, has to stay.
        QCOMPARE(diagram.deviceIndependentSize(), QSizeF(330, 170));
        if (fromTwiceFile) {
            // At scale 2 the picture must equal the larger file pixel by pixel, with no
            // resampling. The formats are matched first, since a trip through QPixmap can change
            // the format and the comparison of images takes it into account.
            const QImage twice(*bundle.urlForResource(QStringLiteral("usb-diagram@2x"), QStringLiteral("png")));
            QCOMPARE(diagram.toImage().convertToFormat(twice.format()), twice);
        }
    }

    void windowCarriesTheInstallersIcon()
    {
        // Declared before the window, so the files are there for as long as the window lives.
        const TemporaryBundle resources(requiredResourceFileNames());
        PortablePrinterInstallerApp window(resources.bundle());
        const QList<QSize> sizes = window.windowIcon().availableSizes();
        // The smallest and the largest expected size are checked, so an icon scaled up from a
        // single small picture does not pass.
        QVERIFY(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)));
    }

    void focusStartsOnTheFirstControlAndTabVisitsEveryOne_data()
    {
        QTest::addColumn<Page>("which");
        QTest::addColumn<QStringList>("chain");
        // Tab does not stop at a hidden or disabled widget, so Next joins the chain only in the
        // row where the agreement is accepted.
        QTest::newRow("welcome") << Page::welcome << QStringList{"I accept", "Cancel", termsText};
        QTest::newRow("welcome, accepted")
            << Page::welcomeAccepted << QStringList{"I accept", "Cancel", "Next", termsText};
        // This page holds the focus itself, so tabChain presses Tab once and starts from Cancel.
        QTest::newRow("detection") << Page::detection << QStringList{"Cancel"};
        QTest::newRow("connection, USB") << Page::connection << QStringList{"Printer Name", "USB", "Cancel", "Next"};
        QTest::newRow("connection, WiFi")
            << Page::connectionWiFi << QStringList{"Printer Name",  "USB",           "WiFi Network Name (SSID)",
                                                   "WiFi Password", "Show password", "Use DHCP (automatic IP)",
                                                   "IP Address",    "Subnet Mask",   "Gateway",
                                                   "Cancel"};
        QTest::newRow("installation failed") << Page::installationFailed << QStringList{"Cancel"};
        // A picker is read by its choice; its label names it through the buddy relation.
        QTest::newRow("completion") << Page::completion
                                    << QStringList{"0 mm", "0 mm", "72mm x 25mm Label", "Print Test Page", "Finish"};
        QTest::newRow("application error") << Page::error << QStringList{"Quit"};
    }
    void focusStartsOnTheFirstControlAndTabVisitsEveryOne()
    {
        QFETCH(Page, which);
        QFETCH(QStringList, chain);
        const auto shown = makePage(which);
        shown->show();
        // Joined into one string so that a failure prints both chains whole, not just the first
        // name that differs. The completion page has "0 mm" twice, which does not cut its chain
        // short because tabChain compares widgets and not names.
        QCOMPARE(tabChain(*shown->page).join(u'|'), chain.join(u'|'));
    }

    void returnActsOnTheFocusedControl_data()
    {
        QTest::addColumn<Page>("which");
        QTest::addColumn<QString>("control");
        // One of "next", "quit", "link" or "nothing". The last means that none of the other three
        // happened, so a control may still do something else, as Print Test Page does.
        QTest::addColumn<QString>("outcome");
        // One row a line (the formatter would break between two texts).
        // clang-format off
        QTest::newRow("welcome: toggle presses Next") << Page::welcomeAccepted << "I accept" << "next";
        QTest::newRow("welcome: Next") << Page::welcomeAccepted << "Next" << "next";
        QTest::newRow("welcome: Cancel quits") << Page::welcomeAccepted << "Cancel" << "quit";
        QTest::newRow("welcome: link opens") << Page::welcomeAccepted << termsText << "link";
        QTest::newRow("welcome, not accepted: toggle") << Page::welcome << "I accept" << "nothing";
        QTest::newRow("welcome, not accepted: Cancel") << Page::welcome << "Cancel" << "quit";
        QTest::newRow("detection: Cancel") << Page::detection << "Cancel" << "quit";
        QTest::newRow("connection: name field presses Next") << Page::connection << "Printer Name" << "next";
        QTest::newRow("connection: Next") << Page::connection << "Next" << "next";
        QTest::newRow("connection: Cancel quits") << Page::connection << "Cancel" << "quit";
        QTest::newRow("installation failed: Cancel") << Page::installationFailed << "Cancel" << "quit";
        // Two controls have this name; widgetNamed returns the first of them.
        QTest::newRow("completion: offset picker finishes") << Page::completion << "0 mm" << "quit";
        QTest::newRow("completion: Print Test Page prints") << Page::completion << "Print Test Page" << "nothing";
        QTest::newRow("completion: Finish") << Page::completion << "Finish" << "quit";
        QTest::newRow("application error: Quit") << Page::error << "Quit" << "quit";
        // clang-format on
    }
    void returnActsOnTheFocusedControl()
    {
        QFETCH(Page, which);
        QFETCH(QString, control);
        QFETCH(QString, outcome);
        // Set up before the page exists, so a link opened at any point in the test is recorded.
        const UrlRecorder links(termsPageAddress().scheme());
        const auto shown = makePage(which);
        shown->show();
        QWidget* target = widgetNamed(*shown->page, control);
        QVERIFY(target);
        // Tab until the control has the focus, as a keyboard user gets there.
        for (int press = 0; press < 10 && QApplication::focusWidget() != target; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The loop gives up after ten presses, so a control that Tab cannot reach fails here and
        // Return is not sent to the wrong one.
        QCOMPARE(QApplication::focusWidget(), target);
        // A quit that is expected may take up to five seconds. One that must not happen can only
        // be waited for, so 300 ms keep those rows short.
        const bool quit = actionEndsApplication([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
                                                outcome == QStringLiteral("quit") ? 5000 : 300);
        QCOMPARE(quit, outcome == QStringLiteral("quit"));
        // The count has to be exactly one: a Return handled by the focused control and again by
        // the page would give two.
        QCOMPARE(shown->nextCalls, outcome == QStringLiteral("next") ? 1 : 0);
        QCOMPARE(links.opened.size(), outcome == QStringLiteral("link") ? 1 : 0);
    }

    // The detection page waits with no button focused: Return, pressed again and again while it
    // looks for the printer, presses nothing (Cancel is a Tab away, see above).
    void returnWhileLookingForThePrinterPressesNothing()
    {
        const auto shown = makePage(Page::detection);
        shown->show();
        // Makes sure the presses below really go to the page. With a button focused the test would
        // say nothing about the waiting state.
        QCOMPARE(QApplication::focusWidget(), shown->page.get());
        QVERIFY(!actionEndsApplication(
            [] {
                for (int press = 0; press < 3; ++press)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            },
            300));
        QCOMPARE(shown->nextCalls, 0);
    }

    // What the system says about the printer is shown as it says it: markup in it stays text.
    void aDetectionProblemIsShownAsPlainText()
    {
        // The page is not shown. The status is handed to it directly, so no device is needed.
        Step2View page([]() -> QCoro::Task<> { co_return; });
        const QString reason = QStringLiteral("<b>LIBUSB_ERROR_ACCESS</b>");
        page.applyDetectionStatus({device::PrinterDetectionStatus::cannotOpen, reason});
        // The expected sentence is built from the same reason, so the tags have to come through
        // letter for letter; a label that took them as markup would lose them.
        QCOMPARE(accessibleText(*page.findChild<QLabel*>(QStringLiteral("statusText"))),
                 InstallerError::printerCannotBeOpened(reason).errorDescription());
    }

    void spaceOpensTheTermsLink()
    {
        const UrlRecorder links(termsPageAddress().scheme());
        const auto shown = makePage(Page::welcomeAccepted);
        shown->show();
        QWidget* terms = widgetNamed(*shown->page, termsText);
        // The focus starts on the first control, and one step back wraps round to the last, which
        // is the terms link in the chain expected above.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), terms);
        QTest::keyClick(terms, Qt::Key_Space);
        // Compares the whole list, so a second opening or another address fails too.
        QCOMPARE(links.opened, QList<QUrl>{termsPageAddress()});
        QCOMPARE(shown->nextCalls, 0);
    }

    // Escape presses Cancel wherever Cancel is enabled, whichever control has the focus.
    void escapeActsAsCancel_data()
    {
        QTest::addColumn<Page>("which");
        QTest::addColumn<bool>("quits");
        QTest::newRow("welcome") << Page::welcome << true;
        QTest::newRow("welcome, accepted") << Page::welcomeAccepted << true;
        QTest::newRow("detection") << Page::detection << true;
        QTest::newRow("connection, USB") << Page::connection << true;
        QTest::newRow("connection, WiFi") << Page::connectionWiFi << true;
        QTest::newRow("configuring") << Page::configuring << true;
        // The page must still be busy when Escape arrives, which the one-second command in
        // makePage sees to.
        QTest::newRow("installing: Cancel disabled") << Page::installing << false;
        QTest::newRow("installation failed") << Page::installationFailed << true;
        QTest::newRow("completion: no Cancel") << Page::completion << false;
        QTest::newRow("application error: no Cancel") << Page::error << false;
    }
    void escapeActsAsCancel()
    {
        QFETCH(Page, which);
        QFETCH(bool, quits);
        const auto shown = makePage(which);
        shown->show();
        // Keys go to the focused control, or to the window when nothing there takes the focus.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : shown->page.get();
        // Guards the test itself: a focus left in some other window would send the key to the
        // wrong place.
        QVERIFY(focused == shown->page.get() || shown->page->isAncestorOf(focused));
        // The same two waits as for Return: long where the program should end, short where it must
        // go on running.
        QCOMPARE(actionEndsApplication([focused] { QTest::keyClick(focused, Qt::Key_Escape); }, quits ? 5000 : 300),
                 quits);
        QCOMPARE(shown->nextCalls, 0);
    }

    void welcomeNextWaitsWithABusyIndicator()
    {
        const auto shown = makePage(Page::welcomeAccepted);
        // Set before the click, so the action stays unfinished while the busy state is examined.
        shown->holdOnNext = true;
        shown->show();
        // The cast relies on makePage building a Step1View for this value.
        auto& page = static_cast<Step1View&>(*shown->page);
        QPushButton* next = button(page, QStringLiteral("Next"));
        auto* busy = page.findChild<look::BusyIndicator*>();
        QVERIFY(busy && !busy->isVisible());
        QTest::mouseClick(next, Qt::LeftButton);
        // Checked straight after the click with no waiting, so the page has to enter its busy
        // state while it handles the click.
        QVERIFY(page.isAdvancing());
        QVERIFY(!next->isEnabled());
        QVERIFY(busy->isVisible() && busy->isAnimating());
        // Return normally presses Next on this page. While the first action runs it must not start
        // a second, so the count stays at one.
        QTest::keyClick(&page, Qt::Key_Return);
        QCOMPARE(shown->nextCalls, 1);

        shown->holdOnNext = false;
        // The action sees the cleared flag only when its sleep of 10 ms ends, which needs a
        // running event loop, hence the waiting form.
        QTRY_VERIFY(shown->onNextFinished);
        // The page gets control back only after the action has ended, so the button may follow a
        // moment later.
        QTRY_VERIFY(next->isEnabled());
        QVERIFY(!busy->isVisible());
    }

    // The program itself, copied beside an empty bundle: the error view and standard output.
    void brokenBundleSaysWhyOnStandardOutput()
    {
        QTemporaryDir folder;
        const QString program = QDir(folder.path()).filePath(QStringLiteral("Tavrin_Portable_Printer_Installer"));
        QVERIFY(QFile::copy(QStringLiteral(TAVRIN_INSTALLER_PROGRAM), program));
        // The folder exists but is empty, so every required file is missing and the expected
        // message names them all.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Resources")));
        QProcess installer;
        installer.start(program, {});
        QVERIFY(installer.waitForStarted());
        const QByteArray expected =
            InstallerError::bundleValidationFailed(requiredResourceFileNames()).errorDescription().toUtf8() + '\n';
        QByteArray output;
        // Each poll adds what has arrived since the last, so a message that comes in pieces is
        // still found. An early end of the program stops the wait, and the check after the kill
        // then fails.
        QTRY_VERIFY_WITH_TIMEOUT((output += installer.readAllStandardOutput()).contains(expected) ||
                                     installer.state() == QProcess::NotRunning,
                                 10000);
        // Read before the program is killed and checked only after it has gone. As the wait also
        // ends when the program stops, this is what shows that the message came from one still
        // running.
        const bool stillRunning = installer.state() == QProcess::Running;
        installer.kill();
        installer.waitForFinished();
        QVERIFY2(stillRunning, "the installer ended instead of showing its error");
    }

    void translationForTheUsersLanguageReachesThePages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cancel");
        // The bundle holds only installer_de.qm, so Swiss German has to be served by the file for
        // the language without a country.
        QTest::newRow("German (Switzerland) falls back to German")
            << QStringLiteral("de_CH") << QStringLiteral("Abbrechen");
        QTest::newRow("no translation installed") << QStringLiteral("fr_FR") << QStringLiteral("Cancel");
    }
    void translationForTheUsersLanguageReachesThePages()
    {
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        QTemporaryDir bundle;
        QVERIFY(QDir(bundle.path()).mkdir(QStringLiteral("translations")));
        QVERIFY(QFile::copy(QStringLiteral(TAVRIN_TEST_TRANSLATIONS "/installer_de.qm"),
                            QDir(bundle.path()).filePath(QStringLiteral("translations/installer_de.qm"))));
        // Loaded before the page and the error are made, because their texts are looked up at that
        // time.
        const QStringList loaded =
            platform::loadTranslations(*qApp, platform::ApplicationBundle(bundle.path()), QLocale(locale));
        Step1View page([]() -> QCoro::Task<> { co_return; });
        // The reason contains a placeholder of its own, which has to come out of the translated
        // sentence unchanged.
        const QString error = InstallerError::installationFailed(QStringLiteral("%1 disk")).errorDescription();
        // Removed before the comparisons, since a failing one leaves the function and would leave
        // German switched on for later tests. The list is a copy, so its members can be deleted on
        // the way.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QCOMPARE(button(page, cancel) != nullptr, true);
        // Only the installer's own translations are counted, as the list may name others too.
        QCOMPARE(loaded.filter(QStringLiteral("installer_")).size(), cancel == QStringLiteral("Cancel") ? 0 : 1);
        if (cancel != QStringLiteral("Cancel"))
            QCOMPARE(error, QStringLiteral("Installation fehlgeschlagen: %1 disk"));
    }
};

} // namespace installer::app

// The order matters: the simulated bus comes before the application and is destroyed after it, and
// the tests run while both are alive. The return value is zero only when no test has failed.
int main(int argc, char* argv[])
{
    using namespace installer::app;
    tests::usbsim::UsbSimulator::requireOrSkip();
    tests::usbsim::UsbSimulator simulator;
    // Null until here, so makePage may only be called while the tests run.
    simulatedBus = &simulator;
    // Added before the application is made, so the style plugin is found when its key is first
    // looked up.
    QCoreApplication::addLibraryPath(QStringLiteral(TAVRIN_TEST_PLUGINS));
    QApplication application(argc, argv);
    // The same call that ScopedStyle makes, so tests without a style of their own see the theme as
    // well.
    installer::look::theme::apply(application);
    InstallerDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "installer_desktop_test.moc"

/*
 * Runs the completion page as a few coroutines around plain member state. Showing the page loads
 * the queue's paper sizes and then prints a label; the button prints again, and each change of an
 * offset starts its own save. Handlers and coroutines change the members and then call redraw,
 * which brings the widgets made by makeContent into line. The sizes have to be loaded before a
 * print, because printTestPage looks the selection up among them. The page may be destroyed during
 * a wait, so a coroutine that needs it afterwards holds a QPointer and checks it first. Failures
 * that end a coroutine arrive in failTask or failOffset.
 */
#include "app/step5_view.h"

#include "app/installer_step_template_view.h"
#include "look/breakable_text.h"
#include "look/busy_indicator.h"
#include "look/default_button.h"
#include "look/system_symbol.h"
#include "look/theme.h"
#include "platform/application.h"
#include "platform/detached_task.h"
#include "platform/diagnostics.h"
#include "system/printer_lookup.h"
#include "system/printer_options.h"
#include "system/queue_name.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace installer::app {

namespace {

constexpr int sectionSpacing = 15;
constexpr int bannerSpacing = 8;
constexpr int offsetRowSpacing = 8;
constexpr int testSectionGap = 10;
constexpr int buttonRowSpacing = 12;
constexpr qreal loadingIndicatorScale = 0.8;
constexpr qreal testPageMargin = 5;     // points, all four sides
constexpr qreal testPageTextInset = 10; // points, all four sides
constexpr int testPageFontSize = 8;     // points

// Titles in a column as wide as the widest of them, each picker over the rest of its row.
QFormLayout* pickerForm()
{
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(offsetRowSpacing);
    // Both policies are set because their defaults come from the platform's style; the macOS
    // style, for one, keeps fields at their size hint.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return form;
}

QLabel* headline(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(look::theme::font(look::theme::TextStyle::headline));
    return label;
}

// A text in the theme's red, for what went wrong.
QLabel* failureLabel(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    look::theme::useRed(*label);
    return label;
}

// The queue the installation made, checked by its display name; logs when it is not there.
QCoro::Task<system::PrinterLookup> findInstalledPrinter(decltype(CompletionPrintSystem::findPrinter) find,
                                                        QString queue, QString name)
{
    // The function, the queue and the name are by-value parameters, held by the coroutine itself,
    // so nothing here reads the page during the wait.
    auto finding = find(queue, name);
    system::PrinterLookup lookup = co_await std::move(finding);
    if (!lookup.printer)
        platform::writeDiagnostic(QStringLiteral("Could not find printer: %1").arg(name));
    co_return lookup;
}

QString sizeText(QSizeF size) { return QStringLiteral("%1 x %2 points").arg(size.width()).arg(size.height()); }

} // namespace

Step5View::Step5View(StepAction onNext, QString connectionType, QString installedPrinterName, QWidget* parent,
                     PrintSystem printSystem)
    : QWidget(parent), onNext_(std::move(onNext)), printSystem_(std::move(printSystem)),
      connectionType_(std::move(connectionType)), installedPrinterName_(std::move(installedPrinterName)),
      printerName_(system::queueNameForPrinter(installedPrinterName_))
{
    using namespace look;

    const ButtonBar bar = makeButtonBar(*this, {}, {tr("Finish"), [this] { finishAction(); }});
    bar.next->setAccessibleDescription(tr("Ends the installer"));

    // makeContent creates the pickers and labels, so it has to run before the focus is set and
    // before redraw, which dereferences them.
    layOutStepPage(*this, makeContent(), bar.view);
    setInitialFocus(*this, *horizontalPicker_);
    redraw();
}

// Creates the widgets and connects them once. Texts and visibility that depend on state are left
// to redraw.
QWidget* Step5View::makeContent()
{
    using namespace look;
    const auto [content, column] = makeFillingContent(sectionSpacing);

    auto* title = new QLabel(tr("Installation Complete!"));
    title->setFont(theme::boldFont(theme::TextStyle::title2));
    column->addWidget(title);

    auto* banner = new QHBoxLayout;
    banner->setSpacing(bannerSpacing);
    auto* check = new QLabel;
    showSystemSymbol(*check, SystemSymbol::checkmarkCircleFill, theme::pixelSize(theme::TextStyle::title3),
                     &theme::green);
    check->setAccessibleName(tr("Installed"));
    banner->addWidget(check, 0, Qt::AlignTop);
    successText_ = new QLabel;
    successText_->setObjectName(QStringLiteral("successBanner"));
    successText_->setTextFormat(Qt::PlainText); // the printer's name as the user typed it
    successText_->setFont(theme::font(theme::TextStyle::body));
    successText_->setWordWrap(true);
    banner->addWidget(successText_, 1, Qt::AlignTop);
    column->addLayout(banner);

    auto* configure = new QVBoxLayout;
    configure->setSpacing(sectionSpacing);
    configure->setContentsMargins(0, theme::defaultPadding - sectionSpacing, 0, 0);
    configure->addWidget(headline(tr("Configure your printer:")));

    // One form for both pickers: the titles' column is as wide as the longer title.
    QFormLayout* offsets = pickerForm();
    horizontalPicker_ = addOffsetRow(*offsets, tr("Horizontal Offset:"));
    verticalPicker_ = addOffsetRow(*offsets, tr("Vertical Offset:"));
    offsetFailure_ = failureLabel(QStringLiteral("offsetFailure"));
    offsets->addRow(offsetFailure_);
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so redraw can
    // move the picker without starting a save. The index fits offsetChoices because addOffsetRow
    // adds the items in that order.
    connect(horizontalPicker_, &QComboBox::activated, this,
            [this](int index) { setHorizontalOffset(offsetChoices[static_cast<std::size_t>(index)]); });
    connect(verticalPicker_, &QComboBox::activated, this,
            [this](int index) { setVerticalOffset(offsetChoices[static_cast<std::size_t>(index)]); });
    configure->addLayout(offsets);
    // The layout already puts its spacing of 15 between rows, so the wanted gap of 10 is reached
    // with 10 - 15 = -5.
    configure->addSpacing(testSectionGap - sectionSpacing);
    configure->addWidget(headline(tr("Test your printer:")));

    // This row and readyRows_ take turns: redraw shows one or the other by isLoadingPaperSizes_.
    loadingRow_ = new QWidget;
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new BusyIndicator(loadingIndicatorScale);
    spinner->setAccessibleName(tr("Loading"));
    loading->addWidget(spinner);
    auto* loadingText = new QLabel(tr("Loading printer capabilities..."));
    loadingText->setObjectName(QStringLiteral("loadingText"));
    theme::useSecondaryForeground(*loadingText);
    loading->addWidget(loadingText, 1);
    configure->addWidget(loadingRow_);

    readyRows_ = new QWidget;
    auto* ready = new QVBoxLayout(readyRows_);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(offsetRowSpacing);
    QFormLayout* paperRow = pickerForm();
    auto* paperTitle = new QLabel(tr("Paper Size:"));
    paperSizePicker_ = new QComboBox;
    paperSizePicker_->setAccessibleName(tr("Paper Size"));
    paperSizePicker_->setAccessibleDescription(tr("The label size of the next test page"));
    paperTitle->setBuddy(paperSizePicker_);
    // The item's data is the paper's id, which is what selectedPaperSize_ holds; the visible text
    // may be translated.
    connect(paperSizePicker_, &QComboBox::activated, this,
            [this](int index) { selectPaperSize(paperSizePicker_->itemData(index).toString()); });
    paperRow->addRow(paperTitle, paperSizePicker_);
    ready->addLayout(paperRow);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(buttonRowSpacing);
    printTestPageButton_ = new QPushButton(tr("Print Test Page"));
    printTestPageButton_->setAccessibleDescription(tr("Prints a test label in the chosen paper size"));
    // The click only starts the coroutine; a failure that escapes it ends up in failTask.
    connect(printTestPageButton_, &QPushButton::clicked, this, [this] { startDetached(printTestPage()); });
    buttonRow->addWidget(printTestPageButton_);
    buttonRow->addStretch(1);
    ready->addLayout(buttonRow);
    // What became of the last test label, under its button.
    printSent_ = new QLabel;
    printSent_->setObjectName(QStringLiteral("printSent"));
    printSent_->setTextFormat(Qt::PlainText);
    printSent_->setWordWrap(true);
    theme::useSecondaryForeground(*printSent_);
    ready->addWidget(printSent_);
    printFailure_ = failureLabel(QStringLiteral("printFailure"));
    ready->addWidget(printFailure_);
    configure->addWidget(readyRows_);

    column->addLayout(configure);
    column->addStretch(1);
    return content;
}

// Adds one picker whose items carry their millimetres as data, which redraw searches to find the
// row to show.
QComboBox* Step5View::addOffsetRow(QFormLayout& form, const QString& title)
{
    auto* label = new QLabel(title);
    auto* picker = new QComboBox;
    for (const int choice : offsetChoices)
        picker->addItem(offsetLabel(choice), choice);
    // Starts on 0 mm, found by value: with the eleven choices from -5 to 5 that is index 5.
    picker->setCurrentIndex(
        static_cast<int>(std::find(offsetChoices.begin(), offsetChoices.end(), 0) - offsetChoices.begin()));
    // The colon belongs to the visible title; a screen reader gets "Horizontal Offset" without it.
    picker->setAccessibleName(QString(title).remove(QLatin1Char(':')));
    picker->setAccessibleDescription(tr("Shifts the print by whole millimetres"));
    label->setBuddy(picker);
    form.addRow(label, picker);
    return picker;
}

void Step5View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Acting on it would load the sizes again and print another label.
    if (!event->spontaneous())
        startDetached(onAppearAction());
}

// Starts the page's loading and printing tasks, with failTask as the place their failures go.
// Offset saves do not pass through here, since they report to failOffset.
void Step5View::startDetached(QCoro::Task<> task)
{
    platform::startDetached(std::move(task), QStringLiteral("The completion page's test print"), this,
                            [this](const QString& description) { failTask(description); });
}

// The page's task ended by a failure: the page says so under the button, and a page still
// loading offers the label sizes it knows, so that the user can try the test print again.
void Step5View::failTask(const QString& description)
{
    // A failure after loading leaves the sizes and the selection alone. While still loading, the
    // rows with the print button are hidden, and showPaperSizes is what brings them up.
    if (isLoadingPaperSizes_) {
        const QList<PaperSizeInfo> sizes = defaultPaperSizes();
        showPaperSizes(sizes, sizes.first().id);
    }
    showPrintOutcome(description, false);
}

// A failure while loading leaves this coroutine at the first wait, so no label is printed and
// failTask takes over. A printer that is merely not found is no such failure: the print still runs
// and reports the reason.
QCoro::Task<> Step5View::onAppearAction()
{
    // Turns null when the page is destroyed, which is how the coroutine learns after the wait that
    // it must not touch a member.
    const QPointer<Step5View> self(this);
    co_await loadPaperSizes();
    if (self)
        co_await printTestPage();
}

// Ends in showPaperSizes on both the found and the not found path, so the loading row goes away
// either way.
QCoro::Task<> Step5View::loadPaperSizes()
{
    isLoadingPaperSizes_ = true;
    redraw();
    const QString name = installedPrinterName_;
    platform::writeDiagnostic(QStringLiteral("Using printer name from Step 4: %1").arg(name));
    const QPointer<Step5View> self(this);
    auto finding = findInstalledPrinter(printSystem_.findPrinter, printerName_, name);
    const system::PrinterLookup lookup = co_await std::move(finding);
    // Everything below uses members, so a page destroyed during the lookup ends the coroutine
    // here.
    if (!self)
        co_return;
    const auto& printer = lookup.printer;
    if (!printer) {
        platform::writeDiagnostic(QStringLiteral("Please check if the printer was installed correctly in Step 4"));
        // Without the printer there is no queue to ask, so the built-in labels are offered with
        // the first, Label72x25, chosen.
        const QList<PaperSizeInfo> sizes = defaultPaperSizes();
        showPaperSizes(sizes, sizes.first().id);
        co_return;
    }
    platform::writeDiagnostic(QStringLiteral("Found printer: %1").arg(printer->name));
    platform::writeDiagnostic(QStringLiteral("Printer type: %1").arg(printer->makeAndModel));
    printerDisplayName_ = name;
    redraw();
    const QList<PaperSizeInfo> sizes = co_await getPaperSizesFromCUPS();
    // first() needs a non-empty list, which getPaperSizesFromCUPS keeps to by falling back to the
    // default labels.
    if (self)
        showPaperSizes(sizes, sizes.first().id);
}

// Reads no member after its wait: the page may be gone by then.
QCoro::Task<QList<Step5View::PaperSizeInfo>> Step5View::getPaperSizesFromCUPS()
{
    const QString queue = printerName_;
    platform::writeDiagnostic(
        QStringLiteral("Getting paper sizes using CUPS lpoptions command for printer: %1").arg(queue));
    const system::PrinterOptionsListing listing = co_await system::listPrinterOptions(queue);
    QList<PaperSizeInfo> sizes;
    // A command that did not run and one whose output names no page size both leave the list empty
    // and meet in the fallback below.
    if (!listing.ran) {
        platform::writeDiagnostic(QStringLiteral("Error running lpoptions: %1").arg(listing.error));
    } else {
        platform::writeDiagnostic(QStringLiteral("CUPS lpoptions output:"));
        platform::writeDiagnostic(listing.text);
        // Keeps the order of the choices, so the first one listed becomes the selected paper. The
        // keyword serves both as the id and as the name given to the print job.
        for (const QString& keyword : system::pageSizeChoices(listing.text)) {
            const QSizeF size = paperSize(keyword);
            const PaperSizeInfo paper{keyword, paperDisplayName(keyword, size), keyword, size};
            platform::writeDiagnostic(QStringLiteral("✓ Added paper size: %1 - %2").arg(paper.id, paper.displayName));
            sizes.append(paper);
        }
    }
    if (sizes.isEmpty()) {
        platform::writeDiagnostic(QStringLiteral("No paper sizes found from CUPS, using default label sizes"));
        sizes = defaultPaperSizes();
    }
    co_return sizes;
}

// Both parameters are copies, so `selected` stays valid when the list it was taken from is moved.
void Step5View::showPaperSizes(QList<PaperSizeInfo> sizes, QString selected)
{
    paperSizes_ = std::move(sizes);
    selectedPaperSize_ = std::move(selected);
    isLoadingPaperSizes_ = false;
    // Refilling the picker changes its current row by itself; redraw afterwards puts it on
    // selectedPaperSize_.
    paperSizePicker_->clear();
    for (const PaperSizeInfo& paper : paperSizes_)
        paperSizePicker_->addItem(paper.displayName, paper.id);
    redraw();
}

void Step5View::selectPaperSize(const QString& id)
{
    selectedPaperSize_ = id;
    redraw();
}

QString Step5View::offsetLabel(int millimetres) { return tr("%1 mm").arg(millimetres); }

QString Step5View::offsetKeyword(int millimetres)
{
    // The sign goes into the word and the number stays positive: -3 gives "OffsetMinus3" and 4
    // gives "OffsetPlus4", while 0 and 7 both give "Offset0".
    if (millimetres < -5 || millimetres > 5 || millimetres == 0)
        return QStringLiteral("Offset0");
    return millimetres < 0 ? QStringLiteral("OffsetMinus%1").arg(-millimetres)
                           : QStringLiteral("OffsetPlus%1").arg(millimetres);
}

void Step5View::setHorizontalOffset(int millimetres)
{
    // The new value is stored and shown before it is saved. Choosing the value already set starts
    // no save.
    const int old = std::exchange(horizontalOffset_, millimetres);
    redraw();
    if (old != millimetres)
        onHorizontalOffsetChange(old, millimetres);
}

void Step5View::setVerticalOffset(int millimetres)
{
    const int old = std::exchange(verticalOffset_, millimetres);
    redraw();
    if (old != millimetres)
        onVerticalOffsetChange(old, millimetres);
}

void Step5View::onHorizontalOffsetChange(int, int newValue) { applyOffset(horizontalOffsetOption, newValue); }

void Step5View::onVerticalOffsetChange(int, int newValue) { applyOffset(verticalOffsetOption, newValue); }

std::optional<int> Step5View::offsetFromKeyword(const QString& keyword)
{
    // Tries each choice through offsetKeyword, so the two directions cannot drift apart:
    // "OffsetPlus3" gives 3, and "OffsetPlus9" matches nothing.
    for (const int choice : offsetChoices) {
        if (offsetKeyword(choice) == keyword)
            return choice;
    }
    return std::nullopt;
}

void Step5View::applyOffset(const QString& option, int value)
{
    // Each change runs on its own; the queue name is read as the update starts.
    platform::startDetached(saveOffset(option, value), QStringLiteral("The completion page's offset change"), this,
                            [this, option](const QString& description) { failOffset(option, description); });
}

// A change ended by a failure: the page says why, and once no other change of the option is
// under way the picker shows what the queue was last read back holding.
void Step5View::failOffset(const QString& option, const QString& description)
{
    OffsetSaving& saving = savingOf(option);
    // By the time a failure arrives here, the guard in saveOffset has already counted the change
    // down, so zero means that no setter is still running. With others running, the picker is left
    // to them.
    saving.failure = offsetFailure(option, description);
    if (saving.running == 0)
        offsetOf(option) = saving.saved;
    redraw();
}

QString Step5View::offsetFailure(const QString& option, const QString& reason) const
{
    return option == horizontalOffsetOption ? tr("Could not save the horizontal offset: %1").arg(reason)
                                            : tr("Could not save the vertical offset: %1").arg(reason);
}

Step5View::OffsetSaving& Step5View::savingOf(const QString& option)
{
    // Any name other than the horizontal option counts as the vertical one, here as in offsetOf
    // and offsetFailure.
    return option == horizontalOffsetOption ? horizontalSaving_ : verticalSaving_;
}

int& Step5View::offsetOf(const QString& option)
{
    return option == horizontalOffsetOption ? horizontalOffset_ : verticalOffset_;
}

// Changes may overlap; once the last of them has ended, the queue's choice is read back, and
// the picker shows what the queue keeps.
QCoro::Task<> Step5View::saveOffset(QString option, int value)
{
    // Works in two phases: set the option, then, if no other setter is running, read the queue
    // back. If the user picks 2 and then 3 at once, `running` reaches 2; the setter that ends
    // first sees 1 left and returns, and the other one confirms the 3, whichever of them it is.
    const QPointer<Step5View> self(this);
    const QString queue = printerName_;
    system::OptionSetting setting;
    {
        // The change is under way until its setter ends, by a failure too (that goes to failOffset).
        ++savingOf(option).running;
        // The inner block ends the guard's life before `running` is tested below; otherwise this
        // change would count itself and nobody would read the queue back. The guard checks the
        // page too, as it may be gone when the setter ends.
        const auto ended = qScopeGuard([self, option] {
            if (self)
                --self->savingOf(option).running;
        });
        auto applying = printSystem_.setOption(queue, option, offsetKeyword(value));
        setting = co_await std::move(applying);
    }
    if (!self)
        co_return;
    OffsetSaving& saving = savingOf(option);
    // Kept in the shared state, not in a local variable, because the change that failed may not be
    // the one that reports the result.
    if (!setting.ran)
        saving.runError = setting.error;
    if (saving.running > 0)
        co_return;
    // Taken and cleared together, so an old error is not blamed on a later change.
    const QString runError = std::exchange(saving.runError, QString());
    // The picker's present value, not this call's `value`: a later choice may have replaced it
    // while the setters ran.
    const int wanted = offsetOf(option);
    auto confirming = system::confirmPrinterOption(queue, option, offsetKeyword(wanted));
    const system::OptionConfirmation confirmation = co_await std::move(confirming);
    if (!self)
        co_return;
    OffsetSaving& confirmed = savingOf(option);
    if (confirmed.running > 0 || offsetOf(option) != wanted)
        co_return; // changed again meanwhile: that change reads the queue back
    // What the queue holds decides. If it has the wanted value, an error from one of the setters
    // is dropped.
    if (confirmation.kept) {
        confirmed.saved = wanted;
        confirmed.failure.clear();
    } else {
        // A choice that the pickers do not offer, or none read at all, leaves `saved` at the last
        // value known.
        if (const auto kept = confirmation.choice ? offsetFromKeyword(*confirmation.choice) : std::nullopt)
            confirmed.saved = *kept;
        // The setter's own error comes first, then a queue that still holds another value, and
        // last the error of the reading itself.
        QString reason = runError;
        if (reason.isEmpty())
            reason = confirmation.choice ? tr("lpoptions ended without an error, but the queue still has %1")
                                               .arg(offsetLabel(confirmed.saved))
                                         : confirmation.error;
        confirmed.failure = offsetFailure(option, reason);
        // Assigned directly and not through setHorizontalOffset or setVerticalOffset, which would
        // start another save.
        offsetOf(option) = confirmed.saved;
    }
    redraw();
}

QString Step5View::testPageText(const PaperSizeInfo& paper)
{
    return tr("Tavrin Portable Printer Test Page - Paper: %1\nThis is a test print to verify your printer is working "
              "correctly. If you can read this text, your printer setup is successful!")
        .arg(paper.displayName);
}

system::TestPageView Step5View::makeTestPageView(const QString& text, const PaperSizeInfo& paper)
{
    // The page starts at the origin and the text keeps 10 points from each edge: a 204 by 142
    // point label leaves 184 by 122 points for it.
    const QRectF page(QPointF(0, 0), paper.size);
    return {paper.size, page.adjusted(testPageTextInset, testPageTextInset, -testPageTextInset, -testPageTextInset),
            text, look::theme::systemFont(testPageFontSize)};
}

QCoro::Task<> Step5View::printTestPage()
{
    // The selection is copied before the wait, so choosing another size during the lookup affects
    // the next label and not this one.
    const QString selected = selectedPaperSize_;
    const QString name = installedPrinterName_;
    platform::writeDiagnostic(QStringLiteral("Printing test page with paper size: %1").arg(selected));
    const QPointer<Step5View> self(this);
    // An empty reason with `sent` false clears the previous label's message while this one is
    // under way.
    showPrintOutcome({}, false);
    // The printer is looked up anew for each label, so one that has gone since the page opened is
    // reported with the lookup's reason.
    auto finding = findInstalledPrinter(printSystem_.findPrinter, printerName_, name);
    const system::PrinterLookup lookup = co_await std::move(finding);
    if (!self)
        co_return;
    if (!lookup.printer) {
        showPrintOutcome(lookup.reason, false);
        co_return;
    }
    const system::InstalledPrinter& printer = *lookup.printer;
    // `paper` points into paperSizes_, which can be replaced while the coroutine waits. It is
    // therefore looked up after the first wait and last used before the next one.
    const auto paper = std::find_if(paperSizes_.cbegin(), paperSizes_.cend(),
                                    [&selected](const PaperSizeInfo& entry) { return entry.id == selected; });
    if (paper == paperSizes_.cend()) {
        platform::writeDiagnostic(QStringLiteral("Could not find selected paper size: %1").arg(selected));
        showPrintOutcome(selected.isEmpty() ? tr("no paper size is chosen")
                                            : tr("the paper size %1 is not offered").arg(selected),
                         false);
        co_return;
    }
    system::TestPageJob job;
    job.printer = printer.name;
    job.paperName = paper->paperName;
    // The page size the printer itself lists under this name is preferred. Without one, a size is
    // made from the points, and ExactMatch keeps Qt from replacing it with a standard size that is
    // merely close.
    if (const auto offered = system::offeredPageSize(printer.pageSizes, paper->paperName)) {
        job.pageSize = *offered;
        platform::writeDiagnostic(QStringLiteral("✓ Set paper name: %1").arg(paper->paperName));
    } else {
        job.pageSize = QPageSize(paper->size, QPageSize::Point, paper->paperName, QPageSize::ExactMatch);
        platform::writeDiagnostic(QStringLiteral("✗ The printer offers no paper named %1").arg(paper->paperName));
    }
    platform::writeDiagnostic(QStringLiteral("✓ Set paper size: %1").arg(sizeText(paper->size)));
    job.margins = QMarginsF(testPageMargin, testPageMargin, testPageMargin, testPageMargin);
    job.title = tr("Tavrin Portable Printer Test Page");
    job.page = makeTestPageView(testPageText(*paper), *paper);

    platform::writeDiagnostic(QStringLiteral("Printing test page:"));
    platform::writeDiagnostic(QStringLiteral("- Printer: %1").arg(printer.name));
    platform::writeDiagnostic(QStringLiteral("- Paper: %1").arg(paper->displayName));
    platform::writeDiagnostic(QStringLiteral("- Size: %1").arg(sizeText(paper->size)));
    platform::writeDiagnostic(QStringLiteral("- Orientation: Landscape"));

    // Counted until the task ends, by a failure as well.
    ++currentPrintOperation_;
    // A count and not a flag, because the button stays enabled during a print and labels may
    // overlap. The guard also counts down when the print throws, provided the page still exists.
    const auto printed = qScopeGuard([self, this] {
        if (self)
            --currentPrintOperation_;
    });
    const system::TestPageOutcome outcome = co_await system::printTestPage(std::move(job));
    // These two log lines use the outcome alone, so they are written even when the page is gone.
    if (!outcome.printed)
        platform::writeDiagnostic(QStringLiteral("Print error: %1").arg(outcome.error));
    platform::writeDiagnostic(QStringLiteral("Print operation completed with success: %1")
                                  .arg(outcome.printed ? QStringLiteral("true") : QStringLiteral("false")));
    if (self)
        showPrintOutcome(outcome.printed ? QString() : outcome.error, outcome.printed);
}

// `sent` true: the label was handed to the queue; otherwise a non-empty `reason` says why it was
// not, and an empty one clears what the last label said.
void Step5View::showPrintOutcome(const QString& reason, bool sent)
{
    if (sent)
        printStatus_ = tr("Test label sent to %1").arg(installedPrinterName_);
    else if (!reason.isEmpty())
        printStatus_ = tr("Could not print the test label: %1").arg(reason);
    else
        printStatus_.clear();
    // Decides which of the two labels under the button shows printStatus_: the red one for a
    // failure, the secondary one for a sent label.
    printFailed_ = !sent && !reason.isEmpty();
    redraw();
}

void Step5View::finishAction() { platform::terminateApplication(); }

// Has to follow every change of the state it shows, since nothing else updates these widgets. It
// may be called repeatedly, as it starts no save and no print.
void Step5View::redraw()
{
    // printerDisplayName_ stays empty until the lookup has found the printer; the name passed to
    // the constructor stands in until then.
    const QString name = printerDisplayName_.isEmpty() ? installedPrinterName_ : printerDisplayName_;
    successText_->setText(tr("Printer '%1' has been successfully installed.").arg(look::breakableText(name)));
    // findData gives the row holding this value. For a value that is not offered it gives -1,
    // which leaves the picker without a selection.
    horizontalPicker_->setCurrentIndex(horizontalPicker_->findData(horizontalOffset_));
    verticalPicker_->setCurrentIndex(verticalPicker_->findData(verticalOffset_));
    loadingRow_->setVisible(isLoadingPaperSizes_);
    readyRows_->setVisible(!isLoadingPaperSizes_);
    paperSizePicker_->setCurrentIndex(paperSizePicker_->findData(selectedPaperSize_));
    paperSizePicker_->setEnabled(!paperSizes_.isEmpty());
    // printTestPage needs an entry of paperSizes_ that matches the selection, so the button waits
    // for both.
    printTestPageButton_->setEnabled(!paperSizes_.isEmpty() && !selectedPaperSize_.isEmpty());
    printSent_->setText(printFailed_ ? QString() : printStatus_);
    printSent_->setVisible(!printFailed_ && !printStatus_.isEmpty());
    printFailure_->setText(printFailed_ ? printStatus_ : QString());
    printFailure_->setVisible(printFailed_);
    QStringList offsetFailures;
    // Both offsets share one label; if both failed, the horizontal message comes first and the
    // vertical one on a new line.
    for (const OffsetSaving* saving : {&horizontalSaving_, &verticalSaving_}) {
        if (!saving->failure.isEmpty())
            offsetFailures.append(saving->failure);
    }
    offsetFailure_->setText(offsetFailures.join(QLatin1Char('\n')));
    offsetFailure_->setVisible(!offsetFailures.isEmpty());
}

} // namespace installer::app

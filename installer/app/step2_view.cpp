/*
 * Runs a probe loop while the page is shown and turns each result into the flags and the problem
 * that redraw() draws. Showing the page starts the loop with a new task handle, and hiding or
 * destroying it cancels that handle, which the loop checks between its waits. A probe's result
 * goes through applyDetectionStatus(), and the first one that reports a connection ends the loop
 * and starts the wizard's next action. If the loop itself fails, failDetection() replaces the
 * waiting state with an error and a stopped indicator.
 */
#include "app/step2_view.h"

#include "app/installer_step_template_view.h"
#include "look/busy_indicator.h"
#include "look/default_button.h"
#include "look/system_symbol.h"
#include "look/theme.h"
#include "platform/application.h"
#include "platform/application_bundle.h"
#include "platform/detached_task.h"
#include "platform/diagnostics.h"
#include "platform/timed_wait.h"

#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace installer::app {

namespace {

using namespace std::chrono_literals;

// Counted from the end of one probe to the start of the next, so a slow probe lengthens the
// period: one that takes 300 ms gives a probe about every 1300 ms.
constexpr auto probeInterval = 1000ms;
constexpr int instructionRowSpacing = 40;
constexpr int statusBarSpacing = 10;
constexpr int indicatorFrameHeight = 20;
constexpr qreal waitingIndicatorScale = 0.6;

QWidget* instructionArea(QLabel* suggestion)
{
    using namespace look;
    const auto [area, column] = makeFillingContent(instructionRowSpacing);

    auto* instruction = new QLabel(Step2View::tr("Please connect your Tavrin Portable Printer to your computer now."));
    instruction->setWordWrap(true);
    column->addWidget(instruction);

    auto* diagram = new QLabel;
    diagram->setObjectName(QStringLiteral("usbDiagram"));
    diagram->setPixmap(platform::ApplicationBundle::main().image(QStringLiteral("usb-diagram")));
    diagram->setAccessibleName(Step2View::tr("Diagram: the printer connected to the computer"));
    diagram->setAccessibleDescription(Step2View::tr("A USB cable runs from the computer to the printer."));
    column->addWidget(diagram, 0, Qt::AlignHCenter);
    column->addWidget(suggestion);
    column->addStretch(1);
    return area;
}

} // namespace

Step2View::Step2View(StepAction onNext, QWidget* parent, PrinterProbe probe)
    : QWidget(parent), onNext_(std::move(onNext)), probe_(std::move(probe))
{
    using namespace look;

    indicator_ = new QStackedWidget;
    indicator_->setFixedHeight(indicatorFrameHeight);
    waitingIndicator_ = new BusyIndicator(waitingIndicatorScale);
    waitingIndicator_->setAccessibleName(tr("Looking for the printer"));
    auto* success = new QLabel;
    success->setAccessibleName(tr("Printer detected"));
    showSystemSymbol(*success, SystemSymbol::checkmarkCircleFill, theme::pixelSize(theme::TextStyle::title2),
                     &theme::green);
    successIndicator_ = success;
    auto* stopped = new QLabel;
    stopped->setAccessibleName(tr("Stopped looking for the printer"));
    showSystemSymbol(*stopped, SystemSymbol::exclamationmarkTriangleFill, theme::pixelSize(theme::TextStyle::title2),
                     &theme::red);
    stoppedIndicator_ = stopped;
    indicator_->addWidget(waitingIndicator_);
    indicator_->addWidget(successIndicator_);
    indicator_->addWidget(stoppedIndicator_);
    // Fixed at the width of the wider symbol, so that the status text beside the indicator keeps
    // its place when one indicator gives way to another.
    indicator_->setFixedWidth(std::max(success->sizeHint().width(), stopped->sizeHint().width()));

    // A problem's description carries libusb's words: shown as they are, never as markup.
    statusText_ = new QLabel;
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setWordWrap(true);
    theme::useSecondaryForeground(*statusText_);

    // The entry for Next is left empty: the page moves on when a probe succeeds, not by a button.
    const ButtonBar bar = makeButtonBar(*this, {tr("Cancel"), [this] { cancelAction(); }}, {},
                                        {{indicator_}, {statusText_, 1}}, statusBarSpacing);

    suggestion_ = new QLabel;
    suggestion_->setObjectName(QStringLiteral("suggestion"));
    suggestion_->setTextFormat(Qt::PlainText);
    suggestion_->setWordWrap(true);
    suggestion_->setFont(theme::font(theme::TextStyle::caption));
    theme::useSecondaryForeground(*suggestion_);

    layOutStepPage(*this, instructionArea(suggestion_), bar.view);
    // The page waits with no button focused: Return, pressed while "Looking for printer..."
    // shows, presses nothing. Cancel is a Tab away.
    setInitialFocus(*this, *this);

    redraw();
}

Step2View::~Step2View() { stopDetection(); }

// Window-system show and hide events (a minimised window) are not the page coming and going.
void Step2View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        startDetection();
}

void Step2View::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        stopDetection();
}

void Step2View::startDetection()
{
    // A loop still held is cancelled first, so that a second call does not leave two loops running
    // on side by side. Each loop keeps its own handle, so cancelling the old one does not touch
    // the new one.
    if (detectionTask_)
        detectionTask_->cancel();
    detectionTask_ = std::make_shared<platform::TaskHandle>();
    // QCoro runs the coroutine at once up to its first suspension, so the first probe is asked for
    // before this call returns.
    auto loop = detectionLoop(detectionTask_);
    platform::startDetached(std::move(loop), QStringLiteral("Printer detection"), this,
                            [this](const QString& description) { failDetection(description); });
}

void Step2View::stopDetection()
{
    if (detectionTask_)
        detectionTask_->cancel();
    detectionTask_.reset();
}

// The page may be deleted while the loop is suspended: after every co_await the loop looks
// through `self` before it touches the page's members. The task handle lives in the loop's own
// frame.
QCoro::Task<> Step2View::detectionLoop(std::shared_ptr<platform::TaskHandle> task)
{
    const QPointer<Step2View> self(this);
    co_await checkPrinterOnce();
    // The guard is tested before isPrinterConnected_, which is a member and may be read only while
    // the page exists.
    while (!self.isNull() && !isPrinterConnected_ && !task->isCancelled()) {
        co_await platform::timedWait(probeInterval, *task);
        // The wait can end because of a cancel or outlast the page; continue returns to the loop
        // condition, which is then false and ends the loop.
        if (task->isCancelled() || self.isNull() || isPrinterConnected_)
            continue;
        // A probe under way is not interrupted by a cancel: its status is still applied.
        const device::PrinterDetection detection = co_await probe_();
        if (self.isNull())
            co_return;
        applyDetectionStatus(detection);
    }
}

QCoro::Task<> Step2View::checkPrinterOnce()
{
    if (isPrinterConnected_)
        co_return;
    const QPointer<Step2View> self(this);
    const device::PrinterDetection detection = co_await probe_();
    if (!self.isNull())
        applyDetectionStatus(detection);
}

void Step2View::applyDetectionStatus(const device::PrinterDetection& detection)
{
    // Kept so that a change can be told from a repeat. isPrinterConnected_ is only ever set to
    // true, so the next action starts once: if a loop was cancelled in mid-probe and its successor
    // has already found the printer, a late second success finds both values true.
    const bool wasConnected = isPrinterConnected_;
    // Each result replaces the previous one whole: an offline printer that is then in use shows
    // only the problem, because isOffline_ has been cleared.
    isOffline_ = false;
    problem_.reset();
    switch (detection.status) {
    case device::PrinterDetectionStatus::notDetected: break;
    case device::PrinterDetectionStatus::cannotOpen:
        problem_ = InstallerError::printerCannotBeOpened(detection.reason);
        break;
    case device::PrinterDetectionStatus::inUse: problem_ = InstallerError::printerInUse(); break;
    case device::PrinterDetectionStatus::offline: isOffline_ = true; break;
    case device::PrinterDetectionStatus::connected:
        isPrinterConnected_ = true;
        // Without a problem and with this flag off, redraw() reaches the branch with the success
        // symbol.
        isDetecting_ = false;
        platform::writeDiagnostic(QStringLiteral("Printer detected successfully"));
        break;
    }
    redraw();
    if (wasConnected != isPrinterConnected_)
        onPrinterConnectedChanged(wasConnected, isPrinterConnected_);
}

// The loop ended by a failure: the page says so and looks no further.
void Step2View::failDetection(const QString& description)
{
    // redraw() picks the stopped symbol over the waiting one by this flag, since problem_ alone is
    // also set for a printer that is still being looked for.
    isDetecting_ = false;
    isOffline_ = false;
    problem_ = InstallerError::usbDiscoveryFailed(description);
    stopDetection();
    redraw();
}

void Step2View::onPrinterConnectedChanged(bool, bool newValue)
{
    if (newValue)
        startTask(onNext_);
}

void Step2View::cancelAction() { platform::terminateApplication(); }

void Step2View::redraw()
{
    suggestion_->setVisible(problem_.has_value());
    if (problem_) {
        // A printer that cannot be used is looked for again; a loop that failed has stopped.
        indicator_->setCurrentWidget(isDetecting_ ? waitingIndicator_ : stoppedIndicator_);
        statusText_->setText(problem_->errorDescription());
        suggestion_->setText(problem_->recoverySuggestion());
    } else if (isOffline_) {
        indicator_->setCurrentWidget(waitingIndicator_);
        statusText_->setText(tr("Please power on your printer..."));
    } else if (isDetecting_) {
        indicator_->setCurrentWidget(waitingIndicator_);
        statusText_->setText(tr("Looking for printer..."));
    } else {
        indicator_->setCurrentWidget(successIndicator_);
        statusText_->setText(tr("Detected, proceeding to next step..."));
    }
}

} // namespace installer::app

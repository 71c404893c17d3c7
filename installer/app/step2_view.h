#pragma once
// The detection page, shown when the printer did not answer after the welcome page. It asks the
// user to connect the printer, probes it at once and then about once a second, says whether it
// is still looking, the printer must be switched on, or it is there but cannot be used (with
// what to do about it), and moves the wizard on by itself when a probe finds the printer
// answering.

#include "app/installer_error.h"
#include "app/step_closures.h"
#include "device/printer_detector_helper.h"
#include "platform/task_handle.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace installer::app {

class Step2View : public QWidget {
    Q_OBJECT
public:
    // Where the page's probes come from: the printer, or a test's stand-in.
    using PrinterProbe = std::function<QFuture<device::PrinterDetection>()>;

    explicit Step2View(StepAction onNext, QWidget* parent = nullptr,
                       PrinterProbe probe = &device::PrinterDetectorHelper::detectPrinter);
    ~Step2View() override;

    bool isPrinterConnected() const { return isPrinterConnected_; }
    bool isDetecting() const { return isDetecting_; }
    bool isOffline() const { return isOffline_; }
    // Why the printer that is there cannot be used, or why the page stopped looking for it.
    const std::optional<InstallerError>& problem() const { return problem_; }
    // The running detection loop, if any.
    const std::shared_ptr<platform::TaskHandle>& detectionTask() const { return detectionTask_; }

    // Cancels a loop still held and starts a new one; runs when the page comes on screen.
    void startDetection();
    // Cancels the loop and forgets it; runs when the page leaves the screen.
    void stopDetection();

    void applyDetectionStatus(const device::PrinterDetection& detection);
    void cancelAction();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> detectionLoop(std::shared_ptr<platform::TaskHandle> task);
    QCoro::Task<> checkPrinterOnce();
    void failDetection(const QString& description);
    void onPrinterConnectedChanged(bool oldValue, bool newValue);
    void redraw();

    StepAction onNext_;
    PrinterProbe probe_;
    bool isPrinterConnected_ = false;
    bool isDetecting_ = true;
    bool isOffline_ = false;
    std::optional<InstallerError> problem_;
    std::shared_ptr<platform::TaskHandle> detectionTask_;

    QStackedWidget* indicator_;
    QWidget* waitingIndicator_;
    QWidget* successIndicator_;
    QWidget* stoppedIndicator_;
    QLabel* statusText_;
    QLabel* suggestion_;
};

} // namespace installer::app

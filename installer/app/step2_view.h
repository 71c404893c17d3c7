#pragma once
// The detection page, shown when the printer did not answer after the welcome page. It asks the
// user to connect the printer, probes it at once and then about once a second, says whether it
// is still looking or the printer must be switched on, and moves the wizard on by itself when a
// probe finds the printer answering.

#include "step_closures.h"

#include <printer_detector_helper.h>
#include <task_handle.h>

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;

class Step2View : public QWidget {
    Q_OBJECT
public:
    explicit Step2View(StepAction onNext, QWidget* parent = nullptr);
    ~Step2View() override;

    bool isPrinterConnected() const { return isPrinterConnected_; }
    bool isDetecting() const { return isDetecting_; }
    bool isOffline() const { return isOffline_; }
    // The running detection loop, if any.
    const std::shared_ptr<platform::TaskHandle>& detectionTask() const { return detectionTask_; }

    // Cancels a loop still held and starts a new one; runs when the page comes on screen.
    void startDetection();
    // Cancels the loop and forgets it; runs when the page leaves the screen.
    void stopDetection();

    void applyDetectionStatus(PrinterDetectionStatus status);
    void cancelAction();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> detectionLoop(std::shared_ptr<platform::TaskHandle> task);
    QCoro::Task<> checkPrinterOnce();
    void onPrinterConnectedChanged(bool oldValue, bool newValue);
    void redraw();

    StepAction onNext_;
    bool isPrinterConnected_ = false;
    bool isDetecting_ = true;
    bool isOffline_ = false;
    std::shared_ptr<platform::TaskHandle> detectionTask_;

    QStackedWidget* indicator_;
    QWidget* waitingIndicator_;
    QWidget* successIndicator_;
    QLabel* statusText_;
};

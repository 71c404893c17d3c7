#pragma once
// The completion page, the wizard's last. It confirms the installation by the printer's name,
// reads the sizes the queue offers and prints a test label by itself as soon as it comes on
// screen, lets the user shift the print by -5 to +5 mm either way (each change saved at once as
// the user's option of the queue) and print the test label again, and ends with Finish.

#include "app/step_closures.h"
#include "system/paper_size_info.h"
#include "system/printer_lookup.h"
#include "system/printer_options.h"
#include "system/test_page.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;

namespace installer::app {

// What the completion page asks of the print system: finding the installed printer by its queue
// name and display name, and setting a queue option (queue, option, choice). Tests put stand-ins
// here.
struct CompletionPrintSystem {
    std::function<QCoro::Task<system::PrinterLookup>(QString, QString)> findPrinter = &system::findInstalledPrinter;
    std::function<QCoro::Task<system::OptionSetting>(QString, QString, QString)> setOption =
        &system::applyPrinterOption;
};

class Step5View : public QWidget {
    Q_OBJECT
public:
    using PaperSizeInfo = system::PaperSizeInfo;

    static inline const QString horizontalOffsetOption = QStringLiteral("HorizontalOffset");
    static inline const QString verticalOffsetOption = QStringLiteral("VerticalOffset");
    // The millimetres both offset pickers offer, in their order.
    static constexpr std::array<int, 11> offsetChoices{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5};

    // `onNext` is held and never called: Finish ends the application itself. `connectionType`
    // ("wifi" or "usb") is held only.
    using PrintSystem = CompletionPrintSystem;

    Step5View(StepAction onNext, QString connectionType, QString installedPrinterName, QWidget* parent = nullptr,
              PrintSystem printSystem = {});

    // The named label sizes, in points; any other keyword gets 72 x 50 mm.
    static QSizeF paperSize(const QString& name);
    // The named sizes' own names; any other keyword "<w>mm x <h>mm (<keyword>)" from `size`.
    static QString paperDisplayName(const QString& name, QSizeF size);
    // The four label sizes, offered when the queue's own cannot be read.
    static QList<PaperSizeInfo> defaultPaperSizes();
    static QString offsetLabel(int millimetres);
    // The option choice for an offset: "OffsetMinus5" to "OffsetPlus5"; "Offset0" outside -5..5.
    static QString offsetKeyword(int millimetres);
    // The millimetres of an option choice; nothing for a choice the pickers do not offer.
    static std::optional<int> offsetFromKeyword(const QString& keyword);

    const QString& connectionType() const { return connectionType_; }
    const QString& installedPrinterName() const { return installedPrinterName_; }
    // The queue the sizes and offsets address: the one installed under that display name.
    const QString& printerName() const { return printerName_; }
    const QString& printerDisplayName() const { return printerDisplayName_; }
    const QList<PaperSizeInfo>& paperSizes() const { return paperSizes_; }
    const QString& selectedPaperSize() const { return selectedPaperSize_; }
    bool isLoadingPaperSizes() const { return isLoadingPaperSizes_; }
    // A test label is being drawn and handed to the print queue.
    bool isPrinting() const { return currentPrintOperation_ > 0; }
    // What became of the last test label: "Test label sent to …", "Could not print the test
    // label: …" (also when the page's task failed), or empty while one is under way and before
    // the first.
    const QString& printStatus() const { return printStatus_; }
    int horizontalOffset() const { return horizontalOffset_; }
    int verticalOffset() const { return verticalOffset_; }

    // The page's opening: reads the paper sizes, then prints the first test label.
    QCoro::Task<> onAppearAction();
    QCoro::Task<> loadPaperSizes();
    QCoro::Task<QList<PaperSizeInfo>> getPaperSizesFromCUPS();
    // Offers `sizes` with `selected` chosen and ends the loading state.
    void showPaperSizes(QList<PaperSizeInfo> sizes, QString selected);
    void selectPaperSize(const QString& id);

    void setHorizontalOffset(int millimetres);
    void setVerticalOffset(int millimetres);
    // Saves the offset as the user's option of the queue; returns without waiting for it. The
    // picker keeps the value once the queue is read back holding it; otherwise it goes back to
    // what the queue holds, and the page says why.
    void applyOffset(const QString& option, int value);

    QCoro::Task<> printTestPage();
    static system::TestPageView makeTestPageView(const QString& text, const PaperSizeInfo& paper);
    static QString testPageText(const PaperSizeInfo& paper);

    void finishAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startDetached(QCoro::Task<> task);
    void failTask(const QString& description);
    void failOffset(const QString& option, const QString& description);
    QString offsetFailure(const QString& option, const QString& reason) const;
    // The saving of one offset option: the changes under way, the value the queue was last read
    // back holding, and why the last change was not kept.
    struct OffsetSaving {
        int running = 0;
        int saved = 0;
        QString runError; // a change under way that failed
        QString failure;  // shown on the page
    };

    OffsetSaving& savingOf(const QString& option);
    int& offsetOf(const QString& option);
    QCoro::Task<> saveOffset(QString option, int value);
    void showPrintOutcome(const QString& reason, bool sent);
    void onHorizontalOffsetChange(int oldValue, int newValue);
    void onVerticalOffsetChange(int oldValue, int newValue);
    QWidget* makeContent();
    QComboBox* addOffsetRow(QFormLayout& form, const QString& title);
    void redraw();

    StepAction onNext_;
    PrintSystem printSystem_;
    QString connectionType_;
    QString installedPrinterName_;

    QString printerName_;
    QString printerDisplayName_;
    QList<PaperSizeInfo> paperSizes_;
    QString selectedPaperSize_;
    bool isLoadingPaperSizes_ = true;
    int currentPrintOperation_ = 0; // test labels under way
    int horizontalOffset_ = 0;
    int verticalOffset_ = 0;
    OffsetSaving horizontalSaving_;
    OffsetSaving verticalSaving_;
    QString printStatus_;
    bool printFailed_ = false;

    QLabel* successText_ = nullptr;
    QComboBox* horizontalPicker_ = nullptr;
    QComboBox* verticalPicker_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    QWidget* readyRows_ = nullptr;
    QComboBox* paperSizePicker_ = nullptr;
    QPushButton* printTestPageButton_ = nullptr;
    QLabel* printSent_ = nullptr;
    QLabel* printFailure_ = nullptr;
    QLabel* offsetFailure_ = nullptr;
};

} // namespace installer::app

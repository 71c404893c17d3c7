/*
 * Builds the form for the printer's name and connection, keeps it in step with the shared wizard
 * state and, for Wi-Fi, runs the network configuration before the wizard moves on. Edits go into
 * the state, whose change signal calls redraw(); that method derives what is visible, enabled and
 * shown from the state and the page's own flags. canContinue() gates Next both there and in
 * nextAction(). A wired choice starts the next action directly, while a wireless one starts a
 * NetworkConfiguration run that calls back into this page with progress, status and finally a
 * failure or the finish.
 */
#include "app/step3_view.h"

#include "app/installer_step_template_view.h"
#include "look/default_button.h"
#include "look/system_symbol.h"
#include "look/theme.h"
#include "platform/application.h"
#include "platform/detached_task.h"
#include "platform/diagnostics.h"
#include "system/queue_name.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace installer::app {

namespace {

constexpr int formSpacing = 10;
constexpr int nameRowSpacing = 8;
constexpr int errorSpacing = 8;
constexpr int statusSpacing = 10;
constexpr int passwordRowHeight = 30;
constexpr int eyeInset = 8;
constexpr qreal dimmedOpacity = 0.6;
constexpr int opacityAnimationMs = 200;

QLineEdit* textField(const QString& placeholder)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    // malformedAddressFields() reads this name back to say which address is wrong, so changing a
    // field's accessible name changes that message too.
    field->setAccessibleName(placeholder);
    return field;
}

// Keeps `field` and a text of the wizard state in step: edits go to the state, changes of the
// state (the network-name look-up) come back to the field.
void bind(QLineEdit* field, WizardState& state, const QString& (WizardState::*get)() const,
          void (WizardState::*set)(const QString&))
{
    field->setText((state.*get)());
    // textEdited reports only the user's own edits, not setText(), so a text that comes from the
    // state is not sent back to it.
    QObject::connect(field, &QLineEdit::textEdited, &state, [&state, set](const QString& text) { (state.*set)(text); });
    QObject::connect(&state, &WizardState::valuesChanged, field, [field, &state, get] {
        // setText() puts the cursor at the end. Without this comparison, a letter typed in the
        // middle of a name would change the state, come back through the signal and throw the
        // cursor out of place.
        if (field->text() != (state.*get)())
            field->setText((state.*get)());
    });
}

// Texts from the printer, the system or the user are shown as they are, never as markup.
QLabel* plainLabel(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* caption(const QString& text = {})
{
    auto* label = plainLabel(text);
    label->setFont(look::theme::font(look::theme::TextStyle::caption));
    label->setWordWrap(true);
    look::theme::useSecondaryForeground(*label);
    return label;
}

// Why a name that is not blank cannot make a print queue; empty when it can.
QString printerNameHint(const QString& name)
{
    using system::PrinterNameProblem;
    const std::optional<PrinterNameProblem> problem = system::printerNameProblem(name);
    // A blank name gets no hint, though it does keep Next disabled: canContinue() tests for it
    // separately. An untouched, empty field thus shows no complaint.
    if (!problem || name.trimmed().isEmpty())
        return {};
    switch (*problem) {
    case PrinterNameProblem::noQueueName:
        return Step3View::tr("A printer name needs a character other than blanks and / \\ # ? , ' \".");
    case PrinterNameProblem::lineBreak: return Step3View::tr("A printer name is one line.");
    case PrinterNameProblem::tooLong:
        return Step3View::tr("A printer name has at most %1 bytes.").arg(system::maxDisplayNameBytes);
    }
    return {};
}

// A column of items with the standard inset above it.
QVBoxLayout* insetColumn(QWidget* block, int spacing)
{
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, look::theme::defaultPadding, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

Step3View::Step3View(StepAction onNext, WizardState& state, QWidget* parent, NetworkNameLookup lookUpNetworkName)
    : QWidget(parent), onNext_(std::move(onNext)), lookUpNetworkName_(std::move(lookUpNetworkName)), state_(state)
{
    using namespace look;

    // Order matters in this constructor: the bar and the form create the widgets that redraw()
    // uses, so the state's signal is connected, and the first redraw() made, after both.
    const ButtonBar bar =
        makeButtonBar(*this, {tr("Cancel"), [this] { cancelAction(); }}, {tr("Next"), [this] { nextAction(); }});
    cancelButton_ = bar.cancel;
    nextButton_ = bar.next;

    layOutStepPage(*this, makeForm(), bar.view);
    setInitialFocus(*this, *nameField_);

    connect(&state_, &WizardState::valuesChanged, this, &Step3View::redraw);
    redraw();
    // makeForm() checks the initial segment before it connects the toggled signal, so setWiFi() is
    // not called for a state that starts as Wi-Fi and the look-up has to be started here.
    if (state_.isWiFi())
        startNetworkNameLookup();
}

QWidget* Step3View::makeForm()
{
    using namespace look;
    const auto [form, column] = makeFillingContent(formSpacing);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(nameRowSpacing);
    auto* nameLabel = new QLabel(tr("Printer Name"));
    nameLabel->setFont(theme::font(theme::TextStyle::headline));
    nameRow->addWidget(nameLabel);
    nameField_ = textField(tr("Enter printer name"));
    nameField_->setAccessibleName(tr("Printer Name"));
    nameLabel->setBuddy(nameField_);
    bind(nameField_, state_, &WizardState::printerName, &WizardState::setPrinterName);
    nameRow->addWidget(nameField_, 1);
    column->addLayout(nameRow);
    nameProblem_ = caption();
    nameProblem_->setObjectName(QStringLiteral("printerNameProblem"));
    column->addWidget(nameProblem_);

    auto* question = plainLabel(tr("Would you like to set this up for wired or wireless printing?"));
    question->setWordWrap(true);
    column->addWidget(question);

    // A segmented choice: two buttons side by side, one of them always down.
    auto* choice = new QWidget;
    choice->setAccessibleName(tr("Connection"));
    auto* segments = new QHBoxLayout(choice);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    usbChoice_ = new QPushButton(tr("USB"));
    wifiChoice_ = new QPushButton(tr("WiFi"));
    auto* group = new QButtonGroup(choice);
    for (QPushButton* segment : {usbChoice_, wifiChoice_}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        group->addButton(segment);
        segments->addWidget(segment, 1);
    }
    (state_.isWiFi() ? wifiChoice_ : usbChoice_)->setChecked(true);
    // One connection covers both choices: the group is exclusive, so picking USB releases the WiFi
    // button and sends toggled with false.
    connect(wifiChoice_, &QPushButton::toggled, this, &Step3View::setWiFi);
    column->addWidget(choice);

    // The page scrolls as a whole when the window cannot hold it (the step template).
    wifiArea_ = makeWiFiBlock();
    wifiArea_->setObjectName(QStringLiteral("wifiArea"));
    column->addWidget(wifiArea_);

    errorBlock_ = makeErrorBlock();
    column->addWidget(errorBlock_);
    statusBlock_ = makeStatusBlock();
    column->addWidget(statusBlock_);
    column->addStretch(1);
    return form;
}

QWidget* Step3View::makeWiFiBlock()
{
    using namespace look;
    auto* block = new QWidget;
    block->setAccessibleName(tr("WiFi settings"));
    auto* column = insetColumn(block, formSpacing);
    wifiOpacity_ = new QGraphicsOpacityEffect(block);
    wifiOpacity_->setOpacity(1.0);
    wifiOpacity_->setEnabled(false);
    block->setGraphicsEffect(wifiOpacity_);

    ssidField_ = textField(tr("WiFi Network Name (SSID)"));
    bind(ssidField_, state_, &WizardState::ssid, &WizardState::setSsid);
    column->addWidget(ssidField_);
    ssidTooLong_ = caption(tr("A WiFi network name has at most %1 bytes.").arg(maxNetworkNameBytes));
    ssidTooLong_->setObjectName(QStringLiteral("ssidTooLong"));
    column->addWidget(ssidTooLong_);
    ssidNotReportedBack_ = caption(tr("A WiFi network name cannot begin or end with a blank, or hold a line break."));
    ssidNotReportedBack_->setObjectName(QStringLiteral("ssidNotReportedBack"));
    column->addWidget(ssidNotReportedBack_);

    // The eye button lies over the password field's trailing end.
    passwordField_ = textField(tr("WiFi Password"));
    passwordField_->setFixedHeight(passwordRowHeight);
    bind(passwordField_, state_, &WizardState::password, &WizardState::setPassword);
    eyeButton_ = new QToolButton;
    eyeButton_->setObjectName(QStringLiteral("eyeButton"));
    eyeButton_->setAutoRaise(true);
    eyeButton_->setCursor(Qt::ArrowCursor);
    // Tab reaches the button, but a click on it does not take the keyboard focus from the password
    // field.
    eyeButton_->setFocusPolicy(Qt::TabFocus);
    connect(eyeButton_, &QToolButton::clicked, this, &Step3View::toggleShowPassword);
    auto* overlay = new QHBoxLayout(passwordField_);
    overlay->setContentsMargins(0, 0, eyeInset, 0);
    overlay->addStretch(1);
    overlay->addWidget(eyeButton_);
    // A body size of 14 pixels gives a button of 20 by 20 with an icon of 16 by 16, and a trailing
    // text margin of 20 + 8 = 28 that keeps the password from running under the button.
    const int eyeSide = theme::pixelSize(theme::TextStyle::body) + 6;
    eyeButton_->setFixedSize(eyeSide, eyeSide);
    eyeButton_->setIconSize(QSize(eyeSide - 4, eyeSide - 4));
    passwordField_->setTextMargins(0, 0, eyeSide + eyeInset, 0);
    column->addWidget(passwordField_);
    passwordTooLong_ = caption(tr("A WiFi password has at most %1 bytes.").arg(maxPasswordBytes));
    passwordTooLong_->setObjectName(QStringLiteral("passwordTooLong"));
    column->addWidget(passwordTooLong_);

    dhcpToggle_ = new QCheckBox(tr("Use DHCP (automatic IP)"));
    dhcpToggle_->setChecked(state_.useDHCP());
    connect(dhcpToggle_, &QCheckBox::toggled, &state_, &WizardState::setUseDHCP);
    column->addWidget(dhcpToggle_, 0, Qt::AlignLeft);

    // The three fields and their message share one container, so redraw() hides them together when
    // DHCP is on; their texts stay in the state.
    addressFields_ = new QWidget;
    auto* addresses = new QVBoxLayout(addressFields_);
    addresses->setContentsMargins(0, 0, 0, 0);
    addresses->setSpacing(formSpacing);
    ipField_ = textField(tr("IP Address"));
    maskField_ = textField(tr("Subnet Mask"));
    gatewayField_ = textField(tr("Gateway"));
    bind(ipField_, state_, &WizardState::ipAddress, &WizardState::setIpAddress);
    bind(maskField_, state_, &WizardState::subnetMask, &WizardState::setSubnetMask);
    bind(gatewayField_, state_, &WizardState::gateway, &WizardState::setGateway);
    for (QLineEdit* field : {ipField_, maskField_, gatewayField_})
        addresses->addWidget(field);
    malformedAddress_ = caption();
    malformedAddress_->setObjectName(QStringLiteral("malformedAddress"));
    addresses->addWidget(malformedAddress_);
    column->addWidget(addressFields_);
    column->addStretch(1);
    return block;
}

QWidget* Step3View::makeErrorBlock()
{
    using namespace look;
    auto* block = new QWidget;
    auto* column = insetColumn(block, errorSpacing);
    errorDescription_ = plainLabel();
    errorDescription_->setObjectName(QStringLiteral("errorDescription"));
    errorDescription_->setWordWrap(true);
    theme::useRed(*errorDescription_);
    column->addWidget(errorDescription_);
    errorSuggestion_ = caption();
    errorSuggestion_->setObjectName(QStringLiteral("errorSuggestion"));
    column->addWidget(errorSuggestion_);
    return block;
}

QWidget* Step3View::makeStatusBlock()
{
    auto* block = new QWidget;
    auto* column = insetColumn(block, statusSpacing);
    auto* row = new QHBoxLayout;
    progressBar_ = new QProgressBar;
    progressBar_->setAccessibleName(tr("Configuration progress"));
    progressBar_->setRange(0, ConfigurationProgress::totalUnitCount);
    progressBar_->setTextVisible(false);
    row->addWidget(progressBar_, 1);
    percentage_ = caption();
    percentage_->setObjectName(QStringLiteral("percentage"));
    percentage_->setWordWrap(false);
    row->addWidget(percentage_);
    column->addLayout(row);
    statusText_ = caption();
    statusText_->setObjectName(QStringLiteral("configurationStatus"));
    column->addWidget(statusText_);
    return block;
}

// Tests only what the present choice uses. An overlong password left behind in the Wi-Fi fields
// does not hold back a wired set-up, and a malformed gateway does not matter while DHCP is on.
bool Step3View::canContinue() const
{
    if (state_.printerName().trimmed().isEmpty() || system::printerNameProblem(state_.printerName()))
        return false;
    if (!state_.isWiFi())
        return true;
    const QString& ssid = state_.ssid();
    // The limit counts UTF-8 bytes, not characters: a name of ten letters ü counts as 20. A name
    // that reportsNameBack() refuses is held back because the run later compares the network the
    // printer reports with the entered one.
    if (ssid.isEmpty() || ssid.toUtf8().size() > maxNetworkNameBytes ||
        !device::PrinterNetworkHelper::reportsNameBack(ssid))
        return false;
    if (state_.password().toUtf8().size() > maxPasswordBytes)
        return false;
    if (state_.useDHCP())
        return true;
    // Empty addresses are tested by themselves because malformedAddressFields() passes over them.
    return !state_.ipAddress().isEmpty() && !state_.subnetMask().isEmpty() && !state_.gateway().isEmpty() &&
           malformedAddressFields().isEmpty();
}

QStringList Step3View::malformedAddressFields() const
{
    const std::pair<const QString&, const QLineEdit*> fields[] = {
        {state_.ipAddress(), ipField_}, {state_.subnetMask(), maskField_}, {state_.gateway(), gatewayField_}};
    QStringList names;
    for (const auto& [text, field] : fields) {
        if (!text.isEmpty() && !isValidIPAddress(text))
            names.append(field->accessibleName());
    }
    return names;
}

QString Step3View::percentageText(const ConfigurationProgress& progress)
{
    // The cast cuts off the fraction: 0.577 reads 57%, and 0.999 still reads 99%.
    return tr("%1%").arg(static_cast<int>(progress.fractionCompleted() * 100.0));
}

void Step3View::setWiFi(bool wifi)
{
    // Read before the write, so that only a real change from USB to Wi-Fi starts a look-up. When
    // redraw() checks the segment to follow the state, the state already says Wi-Fi and nothing is
    // started.
    const bool wasWiFi = state_.isWiFi();
    state_.setIsWiFi(wifi);
    if (wifi && !wasWiFi)
        startNetworkNameLookup();
}

void Step3View::startNetworkNameLookup()
{
    platform::startDetached(detectCurrentSSID(), QStringLiteral("The Wi-Fi network name look-up"), this,
                            [this](const QString& description) { failConfigurationUnexpected(description); });
}

// The look-up is asked asynchronously, so the window stays live; its answer fills the field
// only while the Wi-Fi fields are still on screen and editable, and only for the latest
// look-up.
QCoro::Task<> Step3View::detectCurrentSSID()
{
    // Going to WiFi, back to USB and to WiFi again starts two look-ups. The first one's answer
    // then finds ssidLookups_ one higher than its own number and is dropped, whichever arrives
    // first.
    const int lookup = ++ssidLookups_;
    const QPointer<Step3View> self(this);
    auto lookingUp = lookUpNetworkName_();
    const std::optional<QString> name = co_await std::move(lookingUp);
    // The page guard comes first because the other tests read members. A look-up that finds no
    // name leaves the field as it is.
    if (self.isNull() || lookup != ssidLookups_ || isConfiguring_ || !state_.isWiFi() || !name)
        co_return;
    state_.setSsid(*name);
    platform::writeDiagnostic(QStringLiteral("Detected WiFi SSID: %1").arg(state_.ssid()));
}

void Step3View::toggleShowPassword()
{
    showPassword_ = !showPassword_;
    redraw();
}

void Step3View::nextAction()
{
    // isConfiguring_ is set only by a Wi-Fi run, so the wired path has leaving_ to keep a second
    // press from starting the next action twice.
    if (isConfiguring_ || leaving_ || !canContinue())
        return;
    if (!state_.isWiFi()) {
        leaving_ = true;
        startTask(onNext_); // the wizard moves on to the installation page
        return;
    }
    // The run sets isConfiguring before this returns, so a second press finds Next disabled.
    platform::startDetached(configureNetwork(), QStringLiteral("The network configuration"), this,
                            [this](const QString& description) { failConfigurationUnexpected(description); });
}

void Step3View::cancelAction() { platform::terminateApplication(); }

QCoro::Task<> Step3View::configureNetwork()
{
    // The object lives in this coroutine's frame, so it lasts as long as the run. The page goes in
    // twice, as the receiver of the reports and as the object whose destruction stops the run. The
    // history is a member of the page, so the password that one run wrote is known to the next.
    NetworkConfiguration configuration(state_, *this, *this, configurationHistory_);
    co_await configuration.run();
}

void Step3View::beginConfiguration()
{
    isConfiguring_ = true;
    // Edits to the form leave an earlier error on screen; it is cleared here, when a new run
    // begins.
    configurationError_.reset();
    configurationProgress_.completedUnitCount = 0;
    configurationStatus_ = tr("Connecting to printer...");
    redraw();
}

void Step3View::setConfigurationProgress(int completedUnitCount)
{
    configurationProgress_.completedUnitCount = completedUnitCount;
    redraw();
}

void Step3View::setConfigurationStatus(const QString& status)
{
    configurationStatus_ = status;
    redraw();
}

void Step3View::failConfiguration(const InstallerError& error)
{
    configurationError_ = error;
    // By this flag redraw() makes the form editable again and hides the progress, so the user can
    // correct the values and press Next for another run.
    isConfiguring_ = false;
    configurationProgress_.completedUnitCount = 0;
    redraw();
}

void Step3View::failConfigurationUnexpected(const QString& description)
{
    // Detached tasks that fail end here as well, the network-name look-up among them, so their
    // failures are shown in the same place as the installer's own errors.
    failConfiguration(InstallerError::networkConfigurationFailed(description));
}

// The printer is on the network: the wizard moves on to the installation page.
void Step3View::finishConfiguration()
{
    isConfiguring_ = false;
    redraw();
    startTask(onNext_);
}

// The effect is switched off while the block is not dimmed, so that it keeps no picture of the
// block's controls that could go stale.
void Step3View::animateOpacity(bool dimmed)
{
    const qreal target = dimmed ? dimmedOpacity : 1.0;
    // redraw() calls this at every change, a typed letter included; without the early return each
    // call would start another animation. Comparing for equality is exact enough here, since the
    // target is one of two fixed values.
    if (wifiOpacityTarget_ == target)
        return;
    wifiOpacityTarget_ = target;
    wifiOpacity_->setEnabled(true);
    auto* animation = new QPropertyAnimation(wifiOpacity_, "opacity", wifiOpacity_);
    animation->setDuration(opacityAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    connect(animation, &QAbstractAnimation::finished, wifiOpacity_, [effect = wifiOpacity_, dimmed] {
        if (!dimmed)
            effect->setEnabled(false);
    });
    // Frees the animation when it ends; as a child of the effect it also goes if the page is
    // deleted earlier.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Step3View::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The eye icon is drawn in a colour taken from the theme at redraw time, so a new palette
    // needs a new icon.
    if (event->type() == QEvent::PaletteChange)
        redraw();
}

void Step3View::redraw()
{
    using look::SystemSymbol;
    const bool editable = !isConfiguring_;
    const std::initializer_list<QWidget*> inputs{nameField_,     usbChoice_,    wifiChoice_, ssidField_,
                                                 passwordField_, eyeButton_,    dhcpToggle_, ipField_,
                                                 maskField_,     gatewayField_, nextButton_};
    // Must come before the loop: Qt moves the focus away from a widget as it is disabled.
    // giveBack() comes after the loop, and after Next has its final state, because a disabled
    // widget cannot take the focus.
    if (!editable)
        focusKeeper_.takeFromAny(inputs);
    for (QWidget* input : inputs)
        input->setEnabled(editable);
    nextButton_->setEnabled(editable && canContinue());
    if (editable)
        focusKeeper_.giveBack();

    for (QPushButton* segment : {usbChoice_, wifiChoice_}) {
        // True for the WiFi button in Wi-Fi mode and for the USB button in wired mode, where the
        // comparison is false == false.
        const bool chosen = (segment == wifiChoice_) == state_.isWiFi();
        if (segment->isChecked() != chosen)
            segment->setChecked(chosen);
        // Some desktop styles draw a checked button barely apart from the other one, in a dark
        // palette especially: the chosen segment's text is bold as well.
        segment->setFont(chosen ? look::theme::boldFont(look::theme::TextStyle::body)
                                : look::theme::font(look::theme::TextStyle::body));
    }
    wifiArea_->setVisible(state_.isWiFi());
    animateOpacity(isConfiguring_);
    ssidTooLong_->setVisible(state_.ssid().toUtf8().size() > maxNetworkNameBytes);
    ssidNotReportedBack_->setVisible(!device::PrinterNetworkHelper::reportsNameBack(state_.ssid()));
    passwordTooLong_->setVisible(state_.password().toUtf8().size() > maxPasswordBytes);
    const QStringList malformed = malformedAddressFields();
    malformedAddress_->setVisible(!malformed.isEmpty());
    //: %1 names the fields, such as "Subnet Mask, Gateway"
    malformedAddress_->setText(tr("%1: an address is four numbers from 0 to 255 with dots between them, such as "
                                  "192.168.1.20.")
                                   .arg(malformed.join(QStringLiteral(", "))));
    nameProblem_->setText(printerNameHint(state_.printerName()));
    nameProblem_->setVisible(!nameProblem_->text().isEmpty());
    passwordField_->setEchoMode(showPassword_ ? QLineEdit::Normal : QLineEdit::Password);
    eyeButton_->setIcon(look::systemSymbolImage(showPassword_ ? SystemSymbol::eyeSlash : SystemSymbol::eye,
                                                look::theme::pixelSize(look::theme::TextStyle::body),
                                                look::theme::secondaryForeground()));
    eyeButton_->setAccessibleName(showPassword_ ? tr("Hide password") : tr("Show password"));
    eyeButton_->setToolTip(eyeButton_->accessibleName());
    if (dhcpToggle_->isChecked() != state_.useDHCP())
        dhcpToggle_->setChecked(state_.useDHCP());
    addressFields_->setVisible(!state_.useDHCP());

    errorBlock_->setVisible(configurationError_.has_value());
    // The texts are replaced only while there is an error; the hidden block may still hold older
    // ones.
    if (configurationError_) {
        errorDescription_->setText(configurationError_->errorDescription());
        errorSuggestion_->setText(configurationError_->recoverySuggestion());
    }
    statusBlock_->setVisible(isConfiguring_);
    progressBar_->setValue(configurationProgress_.completedUnitCount);
    percentage_->setText(percentageText(configurationProgress_));
    statusText_->setText(configurationStatus_);
}

} // namespace installer::app

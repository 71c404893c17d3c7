/*
 * Lets a test drive the running Qt program over a socket: it reads request lines, acts on the
 * widgets as a user would and writes back reply lines. Incoming bytes collect in received_, whole
 * lines become entries of requests_, and serve hands them in order to attempt. An attempt that
 * returns false has to wait; its request goes back to the front and the retry_ timer brings it up
 * again, so the event loop is not blocked meanwhile. What a request has to remember between
 * attempts, such as its age and an opened picker, travels inside the Request itself.
 */
#include "road/driver/driver_session.h"

#include "road/driver_protocol.h"

#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <unistd.h>

namespace tests::road {

namespace {

constexpr int retryIntervalMs = 10;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Where key presses go: the open popup, else the focused widget, else the window.
QWidget* keyboardTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* focused = QApplication::focusWidget())
        return focused;
    return mainWindow();
}

// Works on a position inside the widget and sends the events directly, so the real pointer is not
// moved.
void click(const ClickPoint& point)
{
    if (!point.widget)
        return;
    // The pointer comes over the place first, as a hand on a mouse brings it: lists pick the
    // entry under it that way.
    QMouseEvent move(QEvent::MouseMove, point.position, point.widget->mapToGlobal(point.position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Marks the event as coming from the window system, which code that checks spontaneous() tells
    // apart from events the program sends itself.
    QSpontaneKeyEvent::setSpontaneous(&move);
    QApplication::sendEvent(point.widget, &move);
    // Handlers run by the move may take the widget away, so it is tested again before the press.
    if (point.widget)
        QTest::mouseClick(point.widget, Qt::LeftButton, Qt::NoModifier, point.position);
}

} // namespace

DriverSession::DriverSession(int socket, const QString& pagesFolder, QObject* parent)
    : QObject(parent), socket_(socket), notifier_(socket, QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, &DriverSession::readRequests);
    retry_.setInterval(retryIntervalMs);
    connect(&retry_, &QTimer::timeout, this, &DriverSession::serve);
    if (!pagesFolder.isEmpty())
        recorder_ = std::make_unique<PageRecorder>(
            pagesFolder,
            [this](qint64 heldNs) {
                // The time the recorder holds up the program is the driver's own work, so both
                // latency_ and stalls_ are told of it, as for the screenshot request.
                latency_.discardCurrentInterval();
                stalls_.discountDriverWork(heldNs);
            },
            this);
}

// Reads once per activation; the notifier fires again while more bytes are waiting. A line may
// arrive in pieces: after "a\nb" the request "a" is queued and "b" stays in received_ until its
// newline comes.
void DriverSession::readRequests()
{
    char buffer[4096];
    const ssize_t count = ::read(socket_, buffer, sizeof buffer);
    if (count <= 0) {
        // A socket at end of file stays readable, so an enabled notifier would fire without pause.
        // An interrupted or empty read is left for the next activation.
        if (count == 0 || (errno != EINTR && errno != EAGAIN))
            notifier_.setEnabled(false); // the test has gone; the program goes on alone
        return;
    }
    received_.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end; (end = received_.find('\n')) != std::string::npos;) {
        Request request;
        // The view points into received_, so the line is decoded before it is erased.
        request.fields = decodeLine(std::string_view(received_).substr(0, end));
        // The age counts from arrival, so time spent queued behind other requests uses up the
        // time-out too.
        request.age.start();
        received_.erase(0, end + 1);
        requests_.push_back(std::move(request));
    }
    serve();
}

// Requests are served in turn; one that waits is tried again every few milliseconds while the
// event loop runs on.
void DriverSession::serve()
{
    while (!requests_.empty()) {
        // Taken off the queue first: acting may run a nested event loop (a dialog) that serves
        // the next requests meanwhile.
        Request request = std::move(requests_.front());
        requests_.pop_front();
        if (!attempt(request)) {
            // Back to the front, so that later requests do not overtake the one that waits. Its
            // state moves along with it.
            requests_.push_front(std::move(request));
            if (!retry_.isActive())
                retry_.start();
            return;
        }
    }
    retry_.stop();
}

// Returns true once the request has been answered, with success or an error, and false if it is to
// be tried again. Waiting branches mostly end in "return late": before the time-out that means
// another try, after it the error has just been sent and the request is done.
bool DriverSession::attempt(Request& request)
{
    const auto& f = request.fields;
    const std::string& verb = f.front();
    // A missing field reads as an empty string, so a waiting request without a time-out fails the
    // number check below and gets an error. Waiting requests have the time-out in field 1 and
    // their own arguments from field 2; the others start at field 1.
    const auto argument = [&f](std::size_t i) { return i < f.size() ? qs(f[i]) : QString(); };
    // The local variable verb does not hide the name in verb::hello, because lookup before "::"
    // passes over variables.
    const bool waits = verb == verb::hello || verb == verb::waitText || verb == verb::waitGone || verb == verb::click ||
                       verb == verb::choose || verb == verb::type || verb == verb::key || verb == verb::stalls;
    if (waits) {
        bool ok = false;
        request.timeoutMs = argument(1).toLongLong(&ok);
        if (!ok) {
            replyError(QStringLiteral("\"%1\" needs a time-out in milliseconds").arg(qs(verb)));
            return true;
        }
    }
    // Only measured here; the branches test their condition first. A time-out of 0 therefore still
    // gets one real try.
    const bool late = request.age.elapsed() >= request.timeoutMs;
    // The state the user acts on is kept, however briefly it was shown.
    const bool acts =
        verb == verb::click || verb == verb::choose || verb == verb::type || verb == verb::key || verb == verb::close;
    // Runs on each attempt, so a request that waits makes the recorder look again at every retry.
    if (acts && recorder_)
        recorder_->look();

    if (verb == verb::hello) {
        QWidget* window = mainWindow();
        if (window && window->isVisible()) {
            reply({std::string(okReply), std::to_string(::getpid())});
            return true;
        }
        if (late)
            replyError(QStringLiteral("no window came on screen"));
        return late;
    }
    if (verb == verb::waitText || verb == verb::waitGone) {
        const bool shown = isTextShown(argument(2));
        // One test serves both verbs: waitText is done when the text is shown, waitGone when it is
        // not. In the error below, "is still shown" can therefore only belong to waitGone.
        if (shown == (verb == verb::waitText)) {
            reply({std::string(okReply)});
            return true;
        }
        if (late)
            replyError(QStringLiteral("\"%1\" %2 (%3)")
                           .arg(argument(2),
                                shown ? QStringLiteral("is still shown") : QStringLiteral("was never shown"),
                                shownTextsSummary()));
        return late;
    }
    if (verb == verb::click)
        return attemptClick(request, argument(2));
    if (verb == verb::choose)
        return attemptChoose(request, argument(2), argument(3));
    if (verb == verb::type)
        return attemptType(request, argument(2), argument(3));
    if (verb == verb::key)
        return attemptKey(request, argument(2));
    if (verb == verb::close) {
        QWidget* window = mainWindow();
        if (!window) {
            replyError(QStringLiteral("no window is shown"));
            return true;
        }
        // Answered before closing, since closing may end the program or open a dialog that runs
        // its own event loop.
        reply({std::string(okReply)});
        // As the window system asks: a spontaneous close event through the platform window.
        if (QWindow* platformWindow = window->windowHandle())
            platformWindow->close();
        else
            window->close();
        return true;
    }
    if (verb == verb::screenshot) {
        const QString path = argument(1);
        // Times the saving of the picture, whether it succeeds or not, so that it is not charged
        // to the program as a stall.
        QElapsedTimer held;
        held.start();
        const bool saved = saveWindowPicture(path);
        latency_.discardCurrentInterval();
        stalls_.discountDriverWork(held.nsecsElapsed());
        if (saved)
            reply({std::string(okReply), path.toStdString()});
        else
            replyError(QStringLiteral("could not save the window to %1").arg(path));
        return true;
    }
    if (verb == verb::texts) {
        std::vector<std::string> fields{std::string(okReply)};
        for (const QString& text : shownTexts())
            fields.push_back(text.toStdString());
        reply(fields);
        return true;
    }
    if (verb == verb::latency) {
        const LatencyFigures figures = latency_.figures();
        // The fields have no names, so the reader depends on this order: ticks, median, 99th
        // percentile, worst, time of the worst.
        reply({std::string(okReply), std::to_string(figures.ticks), std::to_string(figures.medianMs),
               std::to_string(figures.p99Ms), std::to_string(figures.worstMs), std::to_string(figures.worstAtMs)});
        return true;
    }
    if (verb == verb::stalls) {
        // A stall that has just ended is still being written down.
        if (stalls_.busy())
            return false;
        std::vector<std::string> fields{std::string(okReply)};
        // Each stall adds five fields: four figures and the stack, its frames joined by line
        // breaks. Two stalls make 11 fields with the leading ok.
        for (const Stall& stall : stalls_.stalls()) {
            std::string stack;
            for (const std::string& frame : stall.stack)
                stack += (stack.empty() ? "" : "\n") + frame;
            for (const double figure : {stall.atMs, stall.lateMs, stall.runningMs, stall.runnableMs})
                fields.push_back(std::to_string(figure));
            fields.push_back(stack);
        }
        reply(fields);
        return true;
    }
    replyError(QStringLiteral("unknown request \"%1\"").arg(qs(verb)));
    return true;
}

bool DriverSession::attemptClick(Request& request, const QString& label)
{
    const QString what = QStringLiteral("the list of the picker holding \"%1\"").arg(label);
    // The list was opened by an earlier attempt, so the label is not looked up again; the entry is
    // already stored in the request and the empty lookup goes unread.
    if (request.pickerOpenedAtMs)
        return attemptPickerEntry(request, {}, what);
    const bool late = request.age.elapsed() >= request.timeoutMs;
    const Lookup<ClickTarget> lookup = findControl(label);
    if (!lookup.found) {
        if (late)
            replyError(QStringLiteral("%1 (%2)").arg(lookup.problem, shownTextsSummary()));
        return late;
    }
    if (const auto* point = std::get_if<ClickPoint>(&*lookup.found)) {
        // The reply goes out before the click. A click that opens a modal dialog returns only when
        // the dialog closes, and a test still waiting for its answer could not send the request
        // that closes it.
        reply({std::string(okReply)});
        click(*point);
        return true;
    }
    return attemptPickerEntry(request, {std::get<PickerEntry>(*lookup.found), {}}, what);
}

bool DriverSession::attemptChoose(Request& request, const QString& picker, const QString& entry)
{
    const QString what = QStringLiteral("the list of the picker \"%1\"").arg(picker);
    if (request.pickerOpenedAtMs)
        return attemptPickerEntry(request, {}, what);
    return attemptPickerEntry(request, findPickerEntry(picker, entry), what);
}

// Works in two steps spread over several attempts. The first clicks the picker and notes the time
// in the request; later ones wait for the list and click the entry. pickerOpenedAtMs tells which
// step is due, and lookup is read only in the first.
bool DriverSession::attemptPickerEntry(Request& request, const Lookup<PickerEntry>& lookup, const QString& what)
{
    const bool late = request.age.elapsed() >= request.timeoutMs;
    if (!request.pickerOpenedAtMs) {
        if (!lookup.found) {
            if (late)
                replyError(QStringLiteral("%1 (%2)").arg(lookup.problem, shownTextsSummary()));
            return late;
        }
        const PickerEntry& entry = *lookup.found;
        click(ClickPoint{entry.picker.data(), entry.picker->rect().center()});
        request.pickerOpenedAtMs = request.age.elapsed();
        // Kept in the request because later attempts are handed an empty lookup.
        request.picker = entry;
        return false;
    }
    // The list ignores a release that comes within a double-click time of its opening.
    if (request.age.elapsed() - *request.pickerOpenedAtMs <= QApplication::doubleClickInterval() && !late)
        return false;
    const std::optional<ClickPoint> point = openPickerEntry(request.picker);
    if (!point) {
        if (late)
            replyError(QStringLiteral("%1 did not open").arg(what));
        return late;
    }
    reply({std::string(okReply)});
    click(*point);
    return true;
}

bool DriverSession::attemptType(Request& request, const QString& field, const QString& text)
{
    const bool late = request.age.elapsed() >= request.timeoutMs;
    const Lookup<ClickPoint> lookup = findField(field);
    // The order matters: the window is asked for the keyboard only once the field is found, and
    // the error text relies on that to tell the two cases apart.
    if (!lookup.found || !windowHasKeyboard()) {
        if (late)
            replyError(lookup.found ? QStringLiteral("the window never got the keyboard")
                                    : QStringLiteral("%1 (%2)").arg(lookup.problem, shownTextsSummary()));
        return late;
    }
    click(*lookup.found);
    QWidget* target = keyboardTarget();
    // The focus need not be on the clicked widget itself: a widget around it, one inside it or its
    // focus proxy will do. Anything else is refused, or the text would go into another field.
    if (!target || (target != lookup.found->widget && !target->isAncestorOf(lookup.found->widget) &&
                    target != lookup.found->widget->focusProxy() && !lookup.found->widget->isAncestorOf(target))) {
        replyError(QStringLiteral("a click on the field \"%1\" did not give it the keyboard").arg(field));
        return true;
    }
    // Selects what the field holds, so that the first character typed replaces it.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        const char latin = c.toLatin1();
        // Only printable ASCII has a key code here: "a" is sent as Key_A with the text "a". For
        // "é" the key is unknown and the text alone carries the character.
        const Qt::Key key = latin > ' ' && latin < 127 ? QTest::asciiToKey(latin)
                            : c == u' '                ? Qt::Key_Space
                                                       : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, target, key, QString(c), Qt::NoModifier);
    }
    reply({std::string(okReply)});
    return true;
}

bool DriverSession::attemptKey(Request& request, const QString& keys)
{
    const bool late = request.age.elapsed() >= request.timeoutMs;
    const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
    // "Ctrl+S" counts as one key; an empty string gives 0 and "Ctrl+K, Ctrl+C" gives 2, and both
    // are refused at once, without waiting for the time-out.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
        replyError(QStringLiteral("\"%1\" is not one key").arg(keys));
        return true;
    }
    if (!windowHasKeyboard()) {
        if (late)
            replyError(QStringLiteral("the window never got the keyboard"));
        return late;
    }
    QWidget* target = keyboardTarget();
    // Answered before the key is sent, as for a click, because the key may open a dialog that
    // blocks here.
    reply({std::string(okReply)});
    QTest::keyClick(target, sequence[0].key(), sequence[0].keyboardModifiers());
    return true;
}

// More than a query: without an active window or popup it asks for activation and still returns
// false. The window system grants that through the event loop, so a later attempt sees the result.
bool DriverSession::windowHasKeyboard()
{
    if (QApplication::activeWindow() || QApplication::activePopupWidget())
        return true;
    if (QWidget* window = mainWindow())
        window->activateWindow();
    return false;
}

// write may take only part of the line, so the loop goes on from where it stopped. An error other
// than an interruption drops the rest, and the caller is not told.
void DriverSession::reply(const std::vector<std::string>& fields)
{
    const std::string line = encodeLine(fields) + '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t count = ::write(socket_, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return; // the test has gone
        written += static_cast<std::size_t>(count);
    }
}

void DriverSession::replyError(const QString& reason) { reply({std::string(errorReply), reason.toStdString()}); }

} // namespace tests::road

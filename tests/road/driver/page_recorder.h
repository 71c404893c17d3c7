#pragma once
// Keeps a picture of every state of the window as it was shown: whenever the shown texts,
// check marks or enabled controls change, the window is saved as NN-<title>.png in the folder,
// and "pages.txt" there lists each picture with the texts it shows. The window is looked at
// every few milliseconds and right before each user action, so that the state the user acted
// on is kept however briefly it was shown.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace tests::road {

class PageRecorder : public QObject {
public:
    // `afterPicture` runs after each picture is taken, with how long taking it held up the event
    // loop (in ns).
    PageRecorder(QString folder, std::function<void(qint64)> afterPicture, QObject* parent = nullptr);
    // Saves the window when its state changed since the last picture.
    void look();

private:
    void capture(const QString& name);

    QString folder_;
    std::function<void(qint64)> afterPicture_;
    QTimer timer_;
    QString lastState_;
    int pictures_ = 0;
};

// Saves what `window` shows as a PNG; false when it could not be written.
bool saveWindowPicture(const QString& path);

} // namespace tests::road
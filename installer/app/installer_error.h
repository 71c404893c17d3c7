#pragma once
// The installer's one error type. Every failure the wizard reports in words is one of these
// kinds; the views take both sentences from here and never word an error themselves.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace installer::app {

class InstallerError {
    Q_DECLARE_TR_FUNCTIONS(installer::app::InstallerError)

public:
    enum class Kind {
        networkConfigurationFailed,
        missingResource,
        installationFailed,
        printerAddFailed,
        usbDiscoveryFailed,
        bundleValidationFailed,
        printerNotFound,
        adminPrivilegesRequired,
        printerCannotBeOpened,
        printerInUse,
    };

    static InstallerError networkConfigurationFailed(QString message);
    static InstallerError missingResource(QString name);
    static InstallerError installationFailed(QString message);
    static InstallerError printerAddFailed(QString message);
    static InstallerError usbDiscoveryFailed(QString message);
    static InstallerError bundleValidationFailed(QStringList missingResources);
    static InstallerError printerNotFound();
    static InstallerError adminPrivilegesRequired();
    // The printer is on the bus, but this user may not open it: `reason` in libusb's words.
    static InstallerError printerCannotBeOpened(QString reason);
    // Another program holds the printer's interface.
    static InstallerError printerInUse();

    Kind kind() const { return kind_; }
    // The detail message or resource name; empty for the kinds that carry none.
    const QString& payload() const { return payload_; }
    // The missing resources of bundleValidationFailed, in the order they were found missing.
    const QStringList& missingResources() const { return missingResources_; }

    // What went wrong: the kind's sentence with its payload inserted verbatim.
    QString errorDescription() const;
    // What the user should do; every kind has one.
    QString recoverySuggestion() const;
    // The value itself for the log, its kind and its payload: printerAddFailed("...").
    QString plainRendering() const;

    friend bool operator==(const InstallerError&, const InstallerError&) = default;

private:
    InstallerError(Kind kind, QString payload, QStringList missingResources);

    Kind kind_;
    QString payload_;
    QStringList missingResources_;
};

} // namespace installer::app

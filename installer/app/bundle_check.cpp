#include "app/bundle_check.h"

#include <exception>

namespace installer::app {

QString RequiredResource::displayName() const { return extension.isEmpty() ? name : name + u'.' + extension; }

const std::vector<RequiredResource>& requiredResources()
{
    static const std::vector<RequiredResource> resources{
        {QStringLiteral("tavrin-portable-printer"), QStringLiteral("ppd")},
        {QStringLiteral("tavrin-portable-printer-filter"), QString()},
    };
    return resources;
}

void validateBundleResources(const platform::ApplicationBundle& bundle)
{
    // Gathered in full before throwing, so one error names both files when both are absent.
    QStringList missing;
    for (const RequiredResource& resource : requiredResources()) {
        if (!bundle.urlForResource(resource.name, resource.extension))
            missing.append(resource.displayName());
    }
    if (!missing.isEmpty())
        throw InstallerError::bundleValidationFailed(missing);
}

std::optional<InstallerError> bundleValidationOutcome(const std::function<void()>& check)
{
    try {
        check();
    } catch (const InstallerError& error) {
        return error;
    } catch (const std::exception& error) {
        return InstallerError::installationFailed(QStringLiteral("Unknown validation error: ") +
                                                  QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return InstallerError::installationFailed(QStringLiteral("Unknown validation error: unknown error"));
    }
    return std::nullopt;
}

} // namespace installer::app

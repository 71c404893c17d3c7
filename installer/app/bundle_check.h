#pragma once
// The check, at start, that the application bundle holds what the installation will need.

#include "app/installer_error.h"
#include "platform/application_bundle.h"

#include <functional>
#include <optional>

namespace installer::app {

struct RequiredResource {
    QString name;
    QString extension; // empty: the name is the whole file name

    // The name as the error lists it: "name.extension", or the bare name.
    QString displayName() const;
};

// In the order the error lists them: the queue's printer description file, then the filter.
const std::vector<RequiredResource>& requiredResources();

// Throws InstallerError::bundleValidationFailed naming every required resource the bundle
// lacks; returns normally when it holds them all.
void validateBundleResources(const platform::ApplicationBundle& bundle);

// Runs a check and tells how it failed: its InstallerError unchanged, any other exception as
// installationFailed("Unknown validation error: " + its description), nothing on success.
std::optional<InstallerError> bundleValidationOutcome(const std::function<void()>& check);

} // namespace installer::app

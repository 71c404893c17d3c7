/*
 * Fills temporary folders with chosen files and subfolders, runs the resource check over them and
 * compares the outcome with the expected error. The check reports by throwing;
 * bundleValidationOutcome runs it and hands back an optional that is empty when nothing was
 * thrown. Missing resources come back as one error that lists them, and a foreign exception as an
 * installation failure that carries its text.
 */
#include "app/bundle_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace installer::app {

namespace {

const QString ppd = QStringLiteral("tavrin-portable-printer.ppd");
const QString filter = QStringLiteral("tavrin-portable-printer-filter");

// A failed ASSERT leaves this helper but not the test that called it, so the failure is reported
// while the caller carries on.
void writeFile(const QDir& folder, const QString& name)
{
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

std::optional<InstallerError> checkBundleHolding(const QStringList& files, const QStringList& folders = {})
{
    // The folder is deleted on return, so the check has to run to its end in here; just the error
    // leaves.
    QTemporaryDir root;
    const QDir bundle(root.path());
    for (const QString& name : files)
        writeFile(bundle, name);
    for (const QString& name : folders)
        bundle.mkdir(name);
    const platform::ApplicationBundle resources(root.path());
    return bundleValidationOutcome([&] { validateBundleResources(resources); });
}

struct BundleCase {
    const char* name;
    QStringList files;
    QStringList folders;
    QStringList missing; // empty: the check passes
};

TEST(BundleCheckTest, NamesEveryMissingResourceInTableOrder)
{
    const BundleCase cases[] = {
        {"complete", {ppd, filter}, {}, {}},
        {"filter missing", {ppd}, {}, {filter}},
        {"description file missing", {filter}, {}, {ppd}},
        {"both missing", {}, {}, {ppd, filter}},
        // Only the exact file names count.
        {"description file without extension", {QStringLiteral("tavrin-portable-printer"), filter}, {}, {ppd}},
        {"filter with an extension", {ppd, filter + QStringLiteral(".sh")}, {}, {filter}},
        {"folders in place of files", {}, {ppd, filter}, {ppd, filter}},
    };
    for (const BundleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = checkBundleHolding(c.files, c.folders);
        if (c.missing.isEmpty()) {
            EXPECT_FALSE(error.has_value());
            continue;
        }
        // Stops before the dereference below: an empty optional here means the check passed a
        // bundle that lacks something.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, InstallerError::bundleValidationFailed(c.missing));
    }
}

TEST(BundleCheckTest, MissingBundleFolderMissesEverything)
{
    const platform::ApplicationBundle resources(QStringLiteral("/nonexistent/Resources"));
    const auto error = bundleValidationOutcome([&] { validateBundleResources(resources); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->missingResources(), (QStringList{ppd, filter}));
}

TEST(BundleCheckTest, UnexpectedFailureBecomesInstallationFailed)
{
    const auto error = bundleValidationOutcome([] { throw std::runtime_error("folder unreadable"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error,
              InstallerError::installationFailed(QStringLiteral("Unknown validation error: folder unreadable")));
}

} // namespace

} // namespace installer::app

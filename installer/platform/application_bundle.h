#pragma once
// The application bundle: the folder "Resources" beside the program, in the build tree and in
// an installed copy alike. It holds the queue's printer description file, the filter program
// and the pictures the pages show.

#include <QPixmap>
#include <QString>

#include <optional>

namespace installer::platform {

class ApplicationBundle {
public:
    static constexpr const char* resourceFolderName = "Resources";

    explicit ApplicationBundle(QString resourcePath);

    // The bundle of the running program: "Resources" in the folder of its executable (symbolic
    // links to the executable resolved).
    static ApplicationBundle main();

    const QString& resourcePath() const { return resourcePath_; }

    // The path of the regular file named `name` plus "." and `extension` (no dot and no
    // extension when `extension` is empty), or nothing when the bundle holds no such file. A
    // file of the same name under another extension does not count.
    std::optional<QString> urlForResource(const QString& name, const QString& extension = {}) const;

    // The PNG picture of that name for a screen of `devicePixelRatio` (the application's when
    // 0): "<name>@2x.png" above one device pixel per point when the bundle has it, resampled
    // to the exact ratio between the sizes (1.5), so it is drawn pixel for pixel; a null pixmap
    // when the picture is missing or unreadable.
    QPixmap image(const QString& name, qreal devicePixelRatio = 0) const;

private:
    QString resourcePath_;
};

} // namespace installer::platform
// tavrin-printer-install-helper SCRIPT
//
// Runs the installer's install script with /bin/bash as root, for the user who asked through
// pkexec. It is the program of the installer's polkit action, which asks for an
// administrator's password every time, so that the password dialog can say why the installer
// asks; it adds no right of its own: it runs only a script that the asking user owns, in a
// folder that only that user can enter (the installer writes it there), and nobody else can
// change the script on its way.
//
// Exit status: the script's, or 2 for a wrong call and 3 for a script it will not run.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int wrongCall = 2;
constexpr int refused = 3;

int refuse(const std::string& path, const char* reason)
{
    std::fprintf(stderr, "tavrin-printer-install-helper: will not run %s: %s\n", path.c_str(), reason);
    return refused;
}

// The user on whose behalf the script runs: pkexec names the user who asked; run directly, the
// caller itself.
bool askingUser(uid_t& user)
{
    const char* named = std::getenv("PKEXEC_UID");
    if (named == nullptr) {
        user = ::getuid();
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(named, &end, 10);
    if (errno != 0 || end == named || *end != '\0')
        return false;
    user = static_cast<uid_t>(value);
    return true;
}

bool privateTo(const struct stat& entry, uid_t user, mode_t forbidden)
{
    return entry.st_uid == user && (entry.st_mode & forbidden) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: tavrin-printer-install-helper /absolute/path/of/script\n");
        return wrongCall;
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "tavrin-printer-install-helper: runs as root only (through pkexec)\n");
        return wrongCall;
    }
    uid_t user = 0;
    if (!askingUser(user)) {
        std::fprintf(stderr, "tavrin-printer-install-helper: PKEXEC_UID is not a user id\n");
        return wrongCall;
    }

    const std::string path = argv[1];
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);

    // The folder first, then the file inside it, neither through a symbolic link: what is
    // checked is what runs.
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat entry {};
    if (folder < 0 || ::fstat(folder, &entry) != 0)
        return refuse(path, "its folder cannot be opened");
    if (!privateTo(entry, user, S_IRWXG | S_IRWXO))
        return refuse(path, "its folder is not the asking user's own with no access for others");
    const int script = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (script < 0 || ::fstat(script, &entry) != 0)
        return refuse(path, "it cannot be opened");
    if (!S_ISREG(entry.st_mode))
        return refuse(path, "it is not a regular file");
    if (!privateTo(entry, user, S_IWGRP | S_IWOTH))
        return refuse(path, "it is not the asking user's own, or others may change it");
    ::close(folder);

    // bash reads the very file checked above, through its open descriptor.
    const int kept = ::fcntl(script, F_DUPFD, 3);
    if (kept < 0)
        return refuse(path, std::strerror(errno));
    const std::string scriptThroughDescriptor = "/dev/fd/" + std::to_string(kept);
    char bashName[] = "bash";
    char* const bashArguments[] = {bashName, const_cast<char*>(scriptThroughDescriptor.c_str()), nullptr};
    ::execv("/bin/bash", bashArguments);
    std::fprintf(stderr, "tavrin-printer-install-helper: cannot start /bin/bash: %s\n", std::strerror(errno));
    return refused;
}

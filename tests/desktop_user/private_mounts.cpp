/*
 * Each function wraps Linux mount or file calls and turns a failure into a std::runtime_error with
 * the errno text. The mounts land in whatever namespace the calling thread is in, so
 * enterPrivateMountNamespace has to come first. Mounts on one path stack up, and unmount takes off
 * the topmost.
 */
#include "desktop_user/private_mounts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace tests::desktop_user {
namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("private mounts: " + what + ": " + std::strerror(errno));
}

} // namespace

void enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        fail("cannot enter a mount namespace of its own");
    // Nothing mounted here propagates back to the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("cannot make the mounts private");
}

void mountTmpfs(const std::filesystem::path& target, std::size_t bytes)
{
    // Mode 1777 lets any user create files there but delete only their own.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
    if (::mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        fail("cannot mount a tmpfs at " + target.string());
    }
}

void bindMount(const std::filesystem::path& source, const std::filesystem::path& target)
{
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        fail("cannot bind " + source.string() + " at " + target.string());
    }
}

void unmount(const std::filesystem::path& target)
{
    // MNT_DETACH takes the mount out of the tree even while files on it are open.
    if (::umount2(target.c_str(), MNT_DETACH) != 0)
        fail("cannot unmount " + target.string());
}

void makeReadOnly(const std::filesystem::path& folder)
{
    // Binding the folder onto itself gives it a mount of its own, so the remount below leaves the
    // rest of its file system writable.
    bindMount(folder, folder);
    if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        fail("cannot make " + folder.string() + " read-only");
    }
}

void fillFileSystem(const std::filesystem::path& folder)
{
    const std::string path = (folder / "filler").string();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        fail("cannot create " + path);
    const char block[4096] = {};
    // A short write still counts as progress; the call that fails leaves the reason in errno. The
    // file is kept, since deleting it would free the space.
    while (::write(file, block, sizeof block) > 0) {}
    const int error = errno;
    ::close(file);
    errno = error;
    if (error != ENOSPC)
        fail("filling " + folder.string() + " stopped before it was full");
}

} // namespace tests::desktop_user

// Mounts that only this process and its children see: a mount namespace of the process's own
// (root only), in which tests put a small tmpfs, a stand-in over a system program or a folder
// of their own over a system folder, without changing the machine for anyone else.
//
//   enterPrivateMountNamespace();                      // first thing in main()
//   mountTmpfs("/tmp/x/full", 64 * 1024);
//   bindMount(standIn, "/usr/sbin/lpadmin");           // a file over a file, a folder over a folder
#pragma once

#include <cstddef>
#include <filesystem>

namespace tests::desktop_user {

// Moves this thread (call it before others start) into a mount namespace of its own whose
// mounts do not reach the rest of the machine. Throws std::runtime_error without root.
void enterPrivateMountNamespace();

// A tmpfs of `bytes` at the folder `target`.
void mountTmpfs(const std::filesystem::path& target, std::size_t bytes);

// `source` seen at `target` (both files or both folders); undone by unmount(target).
void bindMount(const std::filesystem::path& source, const std::filesystem::path& target);

void unmount(const std::filesystem::path& target);

// The folder seen read-only, to root as well; undone by unmount(folder).
void makeReadOnly(const std::filesystem::path& folder);

// Writes to a file in `folder` until the file system is full.
void fillFileSystem(const std::filesystem::path& folder);

} // namespace tests::desktop_user
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

// Writes one output file so that the user can trust what is on the disk.
//
// - A new file, or one that replaces an old file, appears whole or not at
//   all, and once Commit returns it survives a power cut: it is written
//   without a name (or, where the file system cannot do that, under a hidden
//   temporary name that SIGINT, SIGTERM and SIGHUP remove), synced, linked
//   or renamed into place, and then its folder is synced.
// - A replaced file keeps its access mode, less setuid and setgid, and its
//   owner and group where the process may set them (the superuser may). The
//   new file has that mode before its first byte, and a named temporary file
//   is created with no access for group and others.
// - A file the user may not write is refused, as a plain create would refuse
//   it; the superuser keeps the power to replace a read-only file.
// - A file that a rename cannot replace is rewritten in place once room for
//   the whole new file is taken (a full disk fails before the old contents
//   are cut): a file with other names (hard links), one in a folder the
//   user may not write, or one the sticky bit keeps from being renamed over.
// - A symbolic link is written through; a dangling one creates its target.
// - A device, FIFO or socket is written into, never replaced.
// - A write past the file-size limit or into a pipe nobody reads fails with
//   the system's error (SIGXFSZ and SIGPIPE are ignored) instead of ending
//   the process.
//
// Every failure raises Error(Reason::CannotCreate) with the message
// "ファイル %s を作成できません: <the system's reason>" and the errno. Until
// Commit an existing file keeps its contents, except a file rewritten in
// place, which is cut once the room is taken.
class SafeSave {
public:
    // Gets ready to write fileName with exactly `size` bytes.
    SafeSave(const std::string& fileName, std::uint64_t size);
    // Writes `size` bytes into a descriptor the caller has open and keeps
    // (standard output); shownName names it in messages.
    SafeSave(int descriptor, const std::string& shownName, std::uint64_t size);
    // Without Commit: a temporary file is removed, an old file kept.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    void Write(std::span<const std::uint8_t> bytes);
    // Puts the written file in place and on the disk. All `size` bytes must
    // have been written.
    void Commit();

private:
    class State;
    std::unique_ptr<State> state_;
};

// A whole file at once, through SafeSave.
void SaveFile(const std::string& fileName, std::span<const std::uint8_t> bytes);

// Refuses at once, with the same error as a save would, a fileName whose
// folder is missing or not a folder, or that names a folder; for callers
// with long work before the save. Opens nothing.
void CheckSaveFolder(const std::string& fileName);

// The create error for fileName with the system's reason for `error`, for
// writers that meet a failure of their own (no memory for a buffer).
[[noreturn]] void RaiseCannotCreate(const std::string& fileName, int error);

}  // namespace platform

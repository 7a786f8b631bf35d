// Saving into a folder the user may not write. BmpWriterTest checks this with
// a folder made read-only, which the superuser writes into all the same, so
// under root (as the CI runs) that test skips. Here a child process gives up
// root for an unprivileged user, to whom a folder of root's is read-only, and
// saves there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/system/Error.h"
#include "platform/system/Messages.h"
#include "support/TestFiles.h"

namespace {

using platform::Error;
using platform::Reason;
using testing_support::Listing;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// What the child saw, as its exit status.
enum Outcome { kCannotCreate = 0, kSaved = 1, kOtherError = 2, kStillPrivileged = 3 };

// Runs in the child: saves as the unprivileged user and reports how it went.
[[noreturn]] void SaveAsNobody(const std::string& name) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::setuid(0) == 0)
        ::_exit(kStillPrivileged);
    platform::TBitmap bitmap;
    bitmap.SetSize(2, 2, platform::pf24bit);
    try {
        bitmap.SaveToFile(name);
    } catch (const Error& e) {
        const bool right = e.reason() == Reason::CannotCreate && e.systemError() == EACCES &&
                           std::string(e.what()) ==
                               platform::messages::CannotCreateFile(name, std::strerror(EACCES));
        ::_exit(right ? kCannotCreate : kOtherError);
    } catch (...) {
        ::_exit(kOtherError);
    }
    ::_exit(kSaved);
}

TEST(UnwritableFolder, SavingThereRaisesTheCreateErrorAndKeepsTheFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "BmpWriter.ReadOnlyFolderKeepsItsFile covers this user";

    TempDir dir;
    // The temporary folder is root's and private; the unprivileged user may
    // pass through it but write nowhere inside.
    fs::permissions(dir.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path folder = dir.Path() / "root's";
    fs::create_directory(folder);
    const std::string existing = (folder / "picture.bmp").string();
    const std::vector<std::uint8_t> old{1, 2, 3};
    WriteBytes(existing, old);
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"over an existing file", existing},
        {"a new file", (folder / "new.bmp").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveAsNobody(c.target);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
        if (WEXITSTATUS(status) == kStillPrivileged) GTEST_SKIP() << "cannot give up root here";
        EXPECT_EQ(WEXITSTATUS(status), kCannotCreate)
            << (WEXITSTATUS(status) == kSaved ? "saved" : "another error");
        EXPECT_EQ(ReadBytes(existing), old);
        EXPECT_EQ(Listing(folder), std::set<std::string>{"picture.bmp"});
    }
}

}  // namespace

// Who may read the files that are written: private files are 0600 whatever the umask, the others
// follow the umask, and reading the umask never changes it, even with many threads writing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "link/platform/AtomicFile.h"
#include "link/platform/ProcessUmask.h"
#include "link/platform/RegularFile.h"
#include "tests/support/TempDir.h"

namespace naru::platform {
namespace {

/// Sets the test process's umask for the life of the object; only the test itself does that.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t old_;
};

/// The umask as the kernel holds it, read (as only a test may) by setting it and back.
mode_t KernelUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

const std::vector<std::uint8_t> kBytes = {'p', 'w', '1', '2'};

TEST(ProcessUmask, IsReadFromTheStatusFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{027}}) {
    const UmaskScope scope(mask);
    EXPECT_EQ(ProcessUmask(), mask);
    EXPECT_EQ(KernelUmask(), mask);
  }
  const struct {
    const char* status;
    mode_t mask;
  } cases[] = {
      {"Name:\tnaructl\nUmask:\t0022\nState:\tS (sleeping)\n", 022},
      {"Name:\tx\nUmask:\t0077\n", 077},
      {"Umask: 0002\n", 02},
      {"Name:\tUmask:\t0000\nState:\tR\n", 0700},  // not a line of its own: the fallback
      {"Name:\tx\nUmask:\t00x2\n", 0700},
      {"Name:\tx\nUmask:\t\n", 0700},
      {"Name:\tx\n", 0700},
      {"", 0700},
  };
  for (const auto& c : cases) EXPECT_EQ(UmaskFromStatus(c.status, 0700), c.mask) << c.status;
}

TEST(FileModes, PrivateFilesAreTheUsersAloneAndTheOthersFollowTheUmask) {
  const test::TempDir dir;
  const struct {
    mode_t umask;
    mode_t shared;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const UmaskScope scope(c.umask);
    const std::string shared = dir / ("report-" + std::to_string(c.umask));
    const std::string profile = dir / ("profile-" + std::to_string(c.umask));
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(shared, kBytes, error, FilePrivacy::FollowUmask)) << error;
    ASSERT_TRUE(WriteFileAtomically(profile, kBytes, error, FilePrivacy::Private)) << error;
    EXPECT_EQ(ModeOf(shared), c.shared);
    EXPECT_EQ(ModeOf(profile), 0600u);
  }

  // A private file that replaces one others could read is the user's alone afterwards; a shared
  // one keeps the bits the user gave it.
  const std::string existing = dir / "existing";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(existing, kBytes, error)) << error;
  ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);
  ASSERT_TRUE(WriteFileAtomically(existing, kBytes, error, FilePrivacy::FollowUmask)) << error;
  EXPECT_EQ(ModeOf(existing), 0644u);
  ASSERT_TRUE(WriteFileAtomically(existing, kBytes, error, FilePrivacy::Private)) << error;
  EXPECT_EQ(ModeOf(existing), 0600u);

  ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);
  FileError openError;
  RegularFile open = RegularFile::Open(existing, FileAccess::ReadWrite, openError);
  ASSERT_TRUE(open.IsOpen()) << openError.Reason();
  ASSERT_TRUE(ReplaceFileHeadAtomically(existing, open, kBytes, error, FilePrivacy::Private)) << error;
  EXPECT_EQ(ModeOf(existing), 0600u);

  // A file that Open creates for a private write is never readable by others, not even empty.
  const UmaskScope open022(022);
  RegularFile created = RegularFile::Open(dir / "created", FileAccess::Write, openError, UINT64_MAX, kPrivateFileMode);
  ASSERT_TRUE(created.IsOpen()) << openError.Reason();
  EXPECT_EQ(ModeOf(dir / "created"), 0600u);
}

TEST(FileModes, ManyThreadsWritingAtOnceUnderUmask077MakeNoFileOthersCanRead) {
  const test::TempDir dir;
  const UmaskScope scope(077);
  constexpr int kThreads = 8;
  constexpr int kFilesEach = 200;
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kFilesEach; ++i) {
        const std::string name = dir / (std::to_string(t) + "-" + std::to_string(i));
        std::string error;
        // Half shared, half private: under umask 077 both must come out 0600.
        const FilePrivacy privacy = i % 2 == 0 ? FilePrivacy::FollowUmask : FilePrivacy::Private;
        if (!WriteFileAtomically(name, kBytes, error, privacy)) ++failures;
      }
    });
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  int checked = 0;
  int readableByOthers = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kFilesEach; ++i) {
      const mode_t mode = ModeOf(dir / (std::to_string(t) + "-" + std::to_string(i)));
      ++checked;
      readableByOthers += mode != 0600;
    }
  EXPECT_EQ(checked, kThreads * kFilesEach);
  EXPECT_EQ(readableByOthers, 0) << "files with another mode than 0600";
  EXPECT_EQ(KernelUmask(), 077u) << "the process's umask was changed";
}

}  // namespace
}  // namespace naru::platform

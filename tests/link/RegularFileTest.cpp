// Opening user-named files: regular files only, never blocking; reads that fail map to a reason;
// the atomic writes that replace a file whole or only its head.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/platform/AtomicFile.h"
#include "link/platform/RegularFile.h"
#include "tests/support/TempDir.h"

namespace naru::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = FileError::Kind;

// Reads in binary mode. A file that cannot be opened gives an empty string, because the stream
// fails at once.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next line runs.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class RegularFileTest : public ::testing::Test {
 protected:
  // Every test starts from the same four entries: a folder, a FIFO, a ten-byte file and a link to
  // that file. The entry count after the atomic writes relies on exactly these four plus new.bin.
  void SetUp() override {
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    // Opening a FIFO for reading blocks until a writer appears, so a case that returns here shows
    // that Open never waits.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);  // nobody ever opens its other end
    WriteText(Path("ten"), "0123456789");
    std::filesystem::create_symlink(Path("ten"), Path("link"));
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  test::TempDir dir_;
};

// One Open attempt and its expected outcome. The reason is compared only when kind is not None.
struct OpenCase {
  const char* name;
  std::string path;
  FileAccess access;
  Kind kind;
  const char* reason;
};

TEST_F(RegularFileTest, OnlyRegularFilesOpenAndNothingBlocks) {
  // The created cases show that ReadWrite and Write create a missing file, while Read reports it
  // as missing.
  const OpenCase cases[] = {
      {"regular", Path("ten"), FileAccess::Read, Kind::None, ""},
      {"link to a regular file", Path("link"), FileAccess::Read, Kind::None, ""},
      {"missing", Path("missing"), FileAccess::Read, Kind::OpenFailed, "No such file or directory"},
      {"empty path", "", FileAccess::Read, Kind::OpenFailed, "No such file or directory"},
      {"folder", Path("folder"), FileAccess::Read, Kind::NotRegular, "Is a directory"},
      {"FIFO", Path("pipe"), FileAccess::Read, Kind::NotRegular, "is a FIFO, not a regular file"},
      {"device", "/dev/zero", FileAccess::Read, Kind::NotRegular, "is a device, not a regular file"},
      {"missing, created", Path("new"), FileAccess::ReadWrite, Kind::None, ""},
      {"missing, created write-only", Path("new2"), FileAccess::Write, Kind::None, ""},
      {"in a missing folder", Path("no/such"), FileAccess::Write, Kind::OpenFailed, "No such file or directory"},
      {"folder for writing", Path("folder"), FileAccess::ReadWrite, Kind::NotRegular, "Is a directory"},
      {"FIFO for writing", Path("pipe"), FileAccess::Write, Kind::NotRegular, "is a FIFO, not a regular file"},
      {"device for writing", "/dev/null", FileAccess::ReadWrite, Kind::NotRegular, "is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileError error;
    RegularFile file = RegularFile::Open(c.path, c.access, error);
    // A file is open exactly when no error kind is set.
    EXPECT_EQ(file.IsOpen(), c.kind == Kind::None);
    EXPECT_EQ(error.kind, c.kind);
    if (c.kind != Kind::None) {
      EXPECT_EQ(error.Reason(), c.reason);
    }
  }
  // Opening for writing neither truncated the file behind the link nor replaced the devices.
  FileError error;
  // Opening through the link for reading and writing succeeds. The ten-byte text is still whole
  // afterwards, so Open does not truncate.
  EXPECT_TRUE(RegularFile::Open(Path("link"), FileAccess::ReadWrite, error).IsOpen());
  EXPECT_EQ(ReadText(Path("ten")), "0123456789");
  EXPECT_TRUE(std::filesystem::is_fifo(Path("pipe")));
}

TEST_F(RegularFileTest, SizeLimitAtTheOpen) {
  FileError error;
  // The size limit is inclusive: the ten-byte file opens with a limit of 10 and is refused with 9.
  EXPECT_TRUE(RegularFile::Open(Path("ten"), FileAccess::Read, error, 10).IsOpen());
  EXPECT_FALSE(RegularFile::Open(Path("ten"), FileAccess::Read, error, 9).IsOpen());
  EXPECT_EQ(error.kind, Kind::TooLarge);
  EXPECT_EQ(error.Reason(), "is larger than 9 bytes");
}

/// Serves `content` in pieces of at most `piece` bytes, interrupted once by a signal, and fails
/// with `failure` at `failAt` bytes.
class ScriptedSource final : public ByteSource {
 public:
  // failAt defaults to SIZE_MAX, which no offset reaches, so by default the source never fails.
  // EIO is reported as "Input/output error" in the cases below.
  ScriptedSource(std::string content, std::size_t piece, std::size_t failAt = SIZE_MAX, int failure = EIO)
      : content_(std::move(content)), piece_(piece), failAt_(failAt), failure_(failure) {}
  ssize_t ReadAt(std::span<std::uint8_t> into, std::uint64_t offset) override {
    // The very first call fails with EINTR, whatever the offset. A reader must retry it, not treat
    // it as a failure.
    if (!interrupted_) {
      interrupted_ = true;
      errno = EINTR;
      return -1;
    }
    // A read that starts at or past failAt fails with the chosen errno. Earlier reads are cut
    // short at failAt, so the failure is met at exactly that offset.
    if (offset >= failAt_) {
      errno = failure_;
      return -1;
    }
    // The read ends at the smallest of four limits: the content's end, the failure point, one
    // piece, and the caller's buffer. For example, 12 bytes of content, pieces of 3, offset 6 and
    // a 2-byte buffer give an end of 8, so 2 bytes are copied.
    const std::size_t end = std::min({content_.size(), failAt_, static_cast<std::size_t>(offset) + piece_,
                                      static_cast<std::size_t>(offset) + into.size()});
    // Returns 0 at or past the end of the content, which is the end-of-file signal.
    if (offset >= end) return 0;
    std::copy(content_.begin() + static_cast<std::ptrdiff_t>(offset),
              content_.begin() + static_cast<std::ptrdiff_t>(end), into.begin());
    return static_cast<ssize_t>(end - offset);
  }

 private:
  std::string content_;
  std::size_t piece_;
  std::size_t failAt_;
  int failure_;
  // Each source interrupts only once, so each case, holding its own source, sees exactly one
  // EINTR.
  bool interrupted_ = false;
};

TEST(ReadWhole, MapsEveryOutcome) {
  struct Case {
    const char* name;
    ScriptedSource source;
    std::size_t limit;
    Kind kind;
    std::string bytes;
    std::string reason;
  };
  const std::string text(100'000, 'x');
  // Not const, because ReadWhole calls the non-const ReadAt on each case's source.
  Case cases[] = {
      {"whole, in small pieces", ScriptedSource(text, 777), 100'000, Kind::None, text, ""},
      {"empty", ScriptedSource("", 10), 10, Kind::None, "", ""},
      {"error half way", ScriptedSource(text, 4096, 70'000), 100'000, Kind::ReadFailed, "",
       "Input/output error after 70000 bytes"},
      {"error at once", ScriptedSource(text, 4096, 0, EISDIR), 100'000, Kind::ReadFailed, "",
       "Is a directory after 0 bytes"},
      {"longer than the limit", ScriptedSource(text, 4096), 99'999, Kind::TooLarge, "", "is larger than 99999 bytes"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileError error;
    const Bytes bytes = ReadWhole(c.source, c.limit, error);
    EXPECT_EQ(error.kind, c.kind);
    // On every failure ReadWhole returns no bytes, not the part it had read. With pieces of 4096
    // and failure at 70000, the last good read ends at 70000 and the next one fails there.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    if (c.kind != Kind::None) {
      EXPECT_EQ(error.Reason(), c.reason);
    }
  }
}

TEST(ReadPrefix, StopsAtTheBufferOrTheEndAndReportsAFailureWithItsOffset) {
  std::uint8_t buffer[8]{};
  FileError error;
  ScriptedSource longer("abcdefghijkl", 3);
  // Twelve bytes in pieces of 3 fill the 8-byte buffer as 3, 3 and 2 bytes, and the read stops
  // without an error.
  EXPECT_EQ(ReadPrefix(longer, buffer, error), 8u);
  EXPECT_FALSE(error);
  EXPECT_EQ(std::string(buffer, buffer + 8), "abcdefgh");

  ScriptedSource shorter("abc", 2);
  // Reaching the end before the buffer is full is not an error; the count is 3, read as 2 and then
  // 1.
  EXPECT_EQ(ReadPrefix(shorter, buffer, error), 3u);
  EXPECT_FALSE(error);

  ScriptedSource failing("abcdefghijkl", 2, 4);
  // Pieces of 2 with failure at 4 read 0 to 2 and 2 to 4, then fail. ReadPrefix keeps those 4
  // bytes and records the offset and errno.
  EXPECT_EQ(ReadPrefix(failing, buffer, error), 4u);
  EXPECT_EQ(error.kind, Kind::ReadFailed);
  EXPECT_EQ(error.offset, 4u);
  EXPECT_EQ(error.systemError, EIO);
}

TEST(ReadWhole, ARealReadErrorFromTheKernel) {
  // /proc/self/mem is a regular file whose offset 0 is never mapped: every read there fails.
  FileError error;
  RegularFile mem = RegularFile::Open("/proc/self/mem", FileAccess::Read, error);
  ASSERT_TRUE(mem.IsOpen()) << error.Reason();
  // The 1 MiB limit is never reached, because the first read already fails.
  EXPECT_TRUE(ReadWhole(mem, 1 << 20, error).empty());
  EXPECT_EQ(error.kind, Kind::ReadFailed);
  EXPECT_EQ(error.Reason(), "Input/output error after 0 bytes");
}

TEST_F(RegularFileTest, AtomicWritesReplaceOnlyRegularFiles) {
  std::string error;
  EXPECT_TRUE(WriteFileAtomically(Path("new.bin"), AsBytes("abc"), error)) << error;
  EXPECT_EQ(ReadText(Path("new.bin")), "abc");
  // After chmod, the rewrite keeps mode 0640, so replacing the file carries its old permissions
  // over to the new one.
  ASSERT_EQ(::chmod(Path("new.bin").c_str(), 0640), 0);
  EXPECT_TRUE(WriteFileAtomically(Path("new.bin"), AsBytes("defg"), error)) << error;
  EXPECT_EQ(ReadText(Path("new.bin")), "defg");
  EXPECT_EQ(std::filesystem::status(Path("new.bin")).permissions(), static_cast<std::filesystem::perms>(0640));

  // A FIFO and a folder are both refused, and the error names the path it refused.
  for (const char* name : {"pipe", "folder"}) {
    SCOPED_TRACE(name);
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(Path(name), AsBytes("abc"), error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(Path("pipe")));
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
  // Nothing is left behind by the writes that failed or succeeded.
  std::size_t entries = 0;
  // Any temporary file left by a write would raise this count above five.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 5u);  // folder, pipe, ten, link, new.bin
}

TEST_F(RegularFileTest, HeadReplacedAtomicallyKeepsTheTailTheLinkAndThePermissions) {
  // An unusual mode makes it clear that the replacement copied the permissions and did not fall
  // back to a default.
  ASSERT_EQ(::chmod(Path("ten").c_str(), 0604), 0);
  struct stat before {};
  ASSERT_EQ(::stat(Path("ten").c_str(), &before), 0);

  FileError openError;
  RegularFile file = RegularFile::Open(Path("link"), FileAccess::ReadWrite, openError);
  ASSERT_TRUE(file.IsOpen());
  std::string error;
  // Given the link's path and a file opened through it, only the first three bytes are replaced;
  // the tail 3456789 is kept.
  ASSERT_TRUE(ReplaceFileHeadAtomically(Path("link"), file, AsBytes("ABC"), error)) << error;

  // The link is still a link, so the new file was put in place of its target ten.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
  EXPECT_EQ(ReadText(Path("ten")), "ABC3456789");
  EXPECT_EQ(std::filesystem::status(Path("ten")).permissions(), static_cast<std::filesystem::perms>(0604));
  struct stat after {};
  ASSERT_EQ(::stat(Path("ten").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file was put in place, not the old one written over";

  // A head longer than the file replaces it all.
  RegularFile again = RegularFile::Open(Path("ten"), FileAccess::ReadWrite, openError);
  // A 16-byte head over a 10-byte file leaves the head alone, with nothing of the old tail after
  // it.
  ASSERT_TRUE(ReplaceFileHeadAtomically(Path("ten"), again, AsBytes("0123456789ABCDEF"), error)) << error;
  EXPECT_EQ(ReadText(Path("ten")), "0123456789ABCDEF");
}

}  // namespace
}  // namespace naru::platform

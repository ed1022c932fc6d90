// The recording of readings: a CSV line per reading, in the file as soon as it is recorded.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "pages/core/ReadingRecorder.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimeZone.h"

namespace naru::pages {
namespace {

using test::TimeZone;

using Clock = std::chrono::system_clock;

Clock::time_point At(std::int64_t ms) { return Clock::time_point(std::chrono::milliseconds(ms)); }

TEST(LocalIsoTime, LocalTimeWithItsOffsetToTheMillisecond) {
  const struct {
    const char* zone;
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {"UTC0", 1'796'000'000'123, "2026-11-30T00:53:20.123+00:00"},
#ifdef _WIN32
      // Windows' C library reads TZ as a three-letter name and an offset, and knows no time
      // before 1970.
      {"IST-5:30", 1'796'000'000'005, "2026-11-30T06:23:20.005+05:30"},
      {"BRT3", 1'796'000'000'999, "2026-11-29T21:53:20.999-03:00"},
#else
      {"<+0530>-5:30", 1'796'000'000'005, "2026-11-30T06:23:20.005+05:30"},
      {"<-03>3", 1'796'000'000'999, "2026-11-29T21:53:20.999-03:00"},
      {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const TimeZone zone(c.zone);
    EXPECT_EQ(LocalIsoTime(At(c.ms)), c.text);
  }
}

TEST(ReadingRecorder, EachLineIsInTheFileWhileTheRecordingRunsAndGapsAreMarked) {
  const TimeZone zone("UTC0");
  const test::TempDir dir;
  const std::string path = dir / "run.csv";
  {
    std::ofstream old(path);
    old << "an older recording that is replaced\n";
  }
  ReadingRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  EXPECT_EQ(test::ReadLines(path), std::vector<std::string>{kRecordingHeader});

  Reading r;
  r.level = 2048;
  r.volumeTenths = 1234;
  r.heightTenths = 65535;
  r.voltageMv = 4500;
  r.temperature = 65526;
  r.oscFrequency = 4000000000u;
  r.errorCode = 130;
  ASSERT_TRUE(recorder.Record(r, At(1'796'000'000'000), error)) << error;
  // Read while the recorder is still open: nothing waits in a buffer of ours.
  EXPECT_EQ(test::ReadLines(path).back(),
            "2026-11-30T00:53:20.000+00:00,ok,2048,123.4,6553.5,4500,65526,4000000000,130");

  ASSERT_TRUE(recorder.MarkLost(At(1'796'000'006'000), error));
  ASSERT_TRUE(recorder.MarkBack(At(1'796'000'030'000), error));
  ASSERT_TRUE(recorder.Record(Reading{}, At(1'796'000'030'500), error));
  const auto lines = test::ReadLines(path);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "2026-11-30T00:53:26.000+00:00,sensor lost,,,,,,,");
  EXPECT_EQ(lines[3], "2026-11-30T00:53:50.000+00:00,sensor back,,,,,,,");
  EXPECT_EQ(lines[4], "2026-11-30T00:53:50.500+00:00,ok,0,0,0,0,0,0,0");
  // Every line has the header's columns.
  for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), ','), 8) << line;
  EXPECT_EQ(recorder.lines(), 5u);

  EXPECT_TRUE(recorder.Close(error));
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_FALSE(recorder.Record(r, At(0), error));
  EXPECT_EQ(test::ReadLines(path).size(), 5u);
}

#ifndef _WIN32
// A FIFO in the way, and its error text.
TEST(ReadingRecorder, AFileThatCannotBeMadeIsReportedAndNothingIsOpen) {
  const test::TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir / "missing/run.csv", "No such file or directory"},
      {dir.path(), "Is a directory"},
      {fifo, "not a regular file"},  // refused without waiting for a reader
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ReadingRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.Open(c.path, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(recorder.IsOpen());
  }
}
#endif

#ifndef _WIN32
// A failing write comes from a file size limit (setrlimit), which Windows lacks.
TEST(ReadingRecorder, AWriteThatFailsIsReported) {
  // A file that may not grow past 150 bytes stands for a full disk: the header fits, a reading not.
  const test::TempDir dir;
  ReadingRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(dir / "full.csv", error)) << error;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
  rlimit small = old;
  small.rlim_cur = 150;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = recorder.Record(Reading{}, At(0), error) && recorder.Record(Reading{}, At(0), error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
}
#endif

}  // namespace
}  // namespace naru::pages

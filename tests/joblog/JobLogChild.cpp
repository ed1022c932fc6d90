// A writer of the job log for the kill test: logs job after job into the database named by its
// argument and prints "logged N" once job N is committed, until it is killed.
#include <cstdio>
#include <string>

#include "joblog/JobLog.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  naru::joblog::JobLog log(argv[1]);
  for (std::uint32_t n = 1; n <= 100000; ++n) {
    naru::joblog::Job job;
    job.program = "child";
    job.serial = naru::joblog::SerialText(n);
    job.port = "COM1";
    job.operation = "save profile";
    job.result = "ok";
    for (int i = 0; i < 3; ++i) job.Changed("Sensor Configurations", "value" + std::to_string(i), "old", "new");
    if (!log.WaitFor(log.Append(std::move(job)))) return 1;
    std::printf("logged %u\n", n);
    std::fflush(stdout);
  }
  return 0;
}

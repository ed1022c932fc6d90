#include "cli/JobRecording.h"

#include "cli/Output.h"
#include "joblog/JobLog.h"
#include "joblog/JobLogPath.h"

namespace naru::cli {
namespace {

joblog::JobLog& ProcessJobLog() {
  // One writer for the whole process, shared by the threads of several ports.
  static joblog::JobLog log(joblog::DefaultJobLogPath(), [](const joblog::Job& job, const std::string& error) {
    ReportError("the " + job.operation + " job could not be written to the job log: " + Printable(error));
  });
  return log;
}

}  // namespace

void RecordJob(joblog::Job job) {
  if (job.program.empty()) job.program = "naructl";
  joblog::JobLog& log = ProcessJobLog();
  if (log.path().empty()) {
    ReportError("no folder for the job log: set XDG_DATA_HOME or HOME; the " + job.operation + " job is not logged");
    return;
  }
  (void)log.WaitFor(log.Append(std::move(job)));  // a failure was reported by the log's handler
}

}  // namespace naru::cli

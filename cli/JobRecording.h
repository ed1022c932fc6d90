#pragma once
// naructl's hook into the job log: one call per job, when the job has ended.
#include "joblog/Job.h"

namespace naru::cli {

/// Writes the job to the user's job log ($XDG_DATA_HOME/naru/jobs.sqlite) and waits until it is
/// committed. Call it once the job's serial work is over and before its result is printed: a
/// result that a script has seen is then in the log even if the process is killed right after.
/// Safe from several threads at once. A job that cannot be logged is reported on standard error;
/// the command's exit status is not changed by it. Fills in `program` when it is empty.
void RecordJob(joblog::Job job);

}  // namespace naru::cli

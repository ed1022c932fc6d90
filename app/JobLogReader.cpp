/*
 * Does the job log view's blocking work: ReadJobLog opens the database read-only, queries it and
 * trims to the end day, JobLogCsv builds the export text, and WriteWholeFile saves it.
 */
#include "app/JobLogReader.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>

#include "joblog/JobExport.h"

namespace naru::app {

JobLogContents ReadJobLog(const JobLogQuery& query) {
  JobLogContents contents;
  // An empty path keeps the default state, NotKept.
  if (query.path.empty()) return contents;
  std::error_code ignored;
  // A failing existence check counts as no file, as does absence.
  if (!std::filesystem::exists(query.path, ignored)) {
    contents.state = JobLogContents::State::NoFile;
    return contents;
  }
  const auto database = joblog::JobDatabase::OpenReadOnly(query.path, contents.error);
  if (!database || !database->Query(query.filter, contents.jobs, contents.error)) {
    contents.state = JobLogContents::State::Failed;
    // A failed query shows no partial list of entries.
    contents.jobs.clear();
    return contents;
  }
  if (!query.before.empty()) {
    // Times are "YYYY-MM-DDTHH:MM:SSZ", so their order is the order of their texts.
    std::erase_if(contents.jobs, [&](const joblog::Job& job) { return job.time >= query.before; });
  }
  contents.state = JobLogContents::State::Read;
  return contents;
}

std::string JobLogCsv(const std::vector<joblog::Job>& jobs) {
  std::string csv(joblog::CsvHeader());
  csv += '\n';
  for (const joblog::Job& job : jobs)
    for (const std::string& row : joblog::CsvRows(job)) {
      csv += row;
      csv += '\n';
    }
  return csv;
}

bool WriteWholeFile(const std::string& path, const std::string& content, std::string& error) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves an old file as it was.
  QSaveFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString().toStdString();
    return false;
  }
  if (file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
      !file.commit()) {
    error = file.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace naru::app

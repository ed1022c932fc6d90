// naructl defaults: the window's "Load Config > Default" for the sensor's type, written to the
// sensor with "Save profile to device", then read back and compared.
#include <string>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/WriteJob.h"
#include "link/Operations.h"
#include "settings/FormValues.h"

namespace naru::cli {

namespace {

int RunDefaults(const CommandArgs& args) {
  WriteJob job;
  job.command = "defaults";
  job.op = OP_SAVE_PROFILE;
  job.confirmQuestion =
      "All settings of the form will be replaced by the defaults for this type of sensor and "
      "written to the sensor. Are you sure?";
  job.prepare = [](Session& session) {
    const RecordData loaded = session.link().records.Snapshot();
    settings::FormValues values;
    // No list entry is chosen unless the sensor's own value has one: a line speed that the list
    // lacks stays the sensor's instead of becoming the list's first.
    values.baudIndex = -1;
    settings::LoadForm(loaded.params, values);
    if (!settings::ApplyDefaults(loaded.sensorType, loaded.params, values)) {
      session.Fail("there are no defaults for a sensor of type " + std::to_string(loaded.sensorType) +
                   "; nothing was written");
      return static_cast<int>(kExitFailure);
    }
    session.link().records.Edit([&values](RecordData& d) { settings::StoreForm(values, d.params); });
    return static_cast<int>(kExitOk);
  };
  job.verify = ReadBackSavedGroups;
  return RunWriteJob(args, job);
}

}  // namespace

const Command kDefaultsCommand{
    .name = "defaults",
    .usage =
        "defaults [--yes] [--password-stdin] [--no-verify] [--json] [--timeout-ms MS] [--first] [--port COMn | --ports "
        "LIST | --all-ports]",
    .summary = "write the configurator's default settings for the sensor's type to the sensor",
    .details =
        "The defaults of \"Load Config > Default\": for A/F sensors level 1.0 to 8.0, filter time 60 s,\n"
        "actual length 1000 mm, address 1; for RS232/RS485 sensors filter time 60 s, prefix AAA,\n"
        "postfix BBB, message interval 1 s, actual length 1000 mm, address 1, mode HEX. The other\n"
        "settings stay as the sensor has them. Other sensor types have no defaults (status "
        "1).\n" NARU_ASKING_WRITE_JOB_HELP,
    .valueOptions = {},
    .flagOptions = kAskingWriteJobFlags,
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunDefaults,
};

}  // namespace naru::cli

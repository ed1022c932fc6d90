// naructl ports: the serial ports present, each with the adapter behind it.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "link/PortList.h"
#include "link/PortNames.h"
#include "link/PortProblems.h"

namespace naru::cli {

namespace {

JsonObject PortJson(const PortInfo& port) {
  const SerialDeviceInfo& info = port.info;
  JsonObject json;
  json.Add("port", PortName(port.number))
      .Add("device", info.device)
      .Add("driver", info.driver)
      .Add("vendorId", info.vendorId)
      .Add("productId", info.productId)
      .Add("vendor", info.vendorName)
      .Add("product", info.productName)
      .Add("serial", info.serial)
      .Add("byPath", info.byPath);
  if (info.latencyTimerMs) json.Add("latencyTimerMs", static_cast<std::uint64_t>(*info.latencyTimerMs));
  return json;
}

int RunPorts(const CommandArgs& args) {
  const SerialInventory inventory = ReadSerialInventory();
  const std::vector<PortInfo> ports = ListPorts(inventory);
  std::vector<int> numbers;
  for (const PortInfo& port : ports) {
    numbers.push_back(port.number);
    // The names come from the adapter itself: never raw to the terminal.
    PrintLine(args.json ? PortJson(port).str() : Printable(PortSummary(port)));
  }
  if (ports.empty()) ReportNote("no serial port is present (ports are looked up in NARU_PORT_DIR when it is set)");
  for (const PortProblem& problem :
       AdapterProblems(inventory, numbers, [](std::string_view name) { return ProcessRuns(name); }))
    ReportNote(Printable(PortProblemAdvice(problem)));
  for (const PortInfo& port : ports)
    if (const std::optional<PortProblem> slow = SlowAdapterProblem(PortName(port.number), port.info))
      ReportNote(Printable(PortProblemAdvice(*slow)));
  return kExitOk;
}

}  // namespace

const Command kPortsCommand{
    .name = "ports",
    .usage = "ports [--json]",
    .summary = "the serial ports present and the adapter behind each",
    .details =
        "One line per port, e.g. \"COM1: FT232R USB UART (FTDI, A50285BI) on /dev/ttyUSB0\"; an adapter "
        "without a serial number is told apart by its USB socket. Serial ports without a UART behind them are "
        "not listed. Adapters that another program keeps from naructl (brltty, ModemManager) and adapters "
        "whose latency timer stays above 1 ms are named on standard error with the fix.\n"
        "JSON: one object per line with keys port, device, driver, vendorId, productId, vendor, product, "
        "serial, byPath (empty when not known) and latencyTimerMs (only where the adapter has one).",
    .valueOptions = {},
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunPorts,
    .portOptions = PortOptions::None,  // it lists the ports and talks to no sensor
};

}  // namespace naru::cli

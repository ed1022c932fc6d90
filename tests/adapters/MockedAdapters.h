#pragma once
// Mocked serial adapters as udev and sysfs show them, for tests run under umockdev's preload
// (umockdev-wrapper): the program's own libudev calls and /dev, /sys paths then see these.
#include <umockdev.h>

#include <string>

namespace naru::test {

/// The machine's ports other than its USB serial adapters (see AdapterMachine).
inline constexpr const char* kOtherPorts =
    R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0/tty/ttyACM0
N: ttyACM0
E: DEVNAME=/dev/ttyACM0
E: SUBSYSTEM=tty
E: MAJOR=166
E: MINOR=0
E: ID_MM_CANDIDATE=1
A: dev=166:0

P: /devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=cdc_acm
L: driver=../../../../../bus/usb/drivers/cdc_acm

P: /devices/pci0000:00/0000:00:14.0/usb1/1-5
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=1a86
A: idProduct=55d4
A: manufacturer=WCH.CN
A: product=USB Single Serial
A: serial=5434012345

P: /devices/pci0000:00/0000:00:14.0/usb1/1-4
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: ID_VENDOR_FROM_DATABASE=Silicon Labs
A: idVendor=10c4
A: idProduct=ea60
A: product=CP2102 USB to UART Bridge Controller

P: /devices/platform/serial8250/serial8250:0/serial8250:0.0/tty/ttyS0
N: ttyS0
E: DEVNAME=/dev/ttyS0
E: SUBSYSTEM=tty
A: dev=4:64
A: type=4

P: /devices/platform/serial8250/serial8250:0/serial8250:0.0
E: SUBSYSTEM=serial-base
E: DRIVER=port
L: driver=../../../../bus/serial-base/drivers/port

P: /devices/platform/serial8250/serial8250:0
E: SUBSYSTEM=serial-base
E: DRIVER=ctrl
L: driver=../../../bus/serial-base/drivers/ctrl

P: /devices/platform/serial8250
E: SUBSYSTEM=platform
E: DRIVER=serial8250
L: driver=../../../bus/platform/drivers/serial8250

P: /devices/platform/serial8250/serial8250:0/serial8250:0.1/tty/ttyS1
N: ttyS1
E: DEVNAME=/dev/ttyS1
E: SUBSYSTEM=tty
A: dev=4:65
A: type=0

P: /devices/platform/serial8250/serial8250:0/serial8250:0.2/tty/ttyS2
N: ttyS2
E: DEVNAME=/dev/ttyS2
E: SUBSYSTEM=tty
A: dev=4:66
A: type=0

P: /devices/platform/serial8250/serial8250:0/serial8250:0.3/tty/ttyS3
N: ttyS3
E: DEVNAME=/dev/ttyS3
E: SUBSYSTEM=tty
A: dev=4:67
A: type=0
)";

/// A USB serial adapter in USB socket 1-`socket` as /dev/ttyUSB`tty`, in umockdev's record format
/// (the tty, then its parents up to the USB device).
struct UsbSerialAdapter {
  int socket = 1;
  int tty = 0;
  std::string driver;           ///< the usb-serial driver: "ftdi_sio", "ch341-uart"
  bool interfaceBound = false;  ///< the USB interface names its driver as well
  std::string latencyTimer;     ///< the latency_timer attribute in ms; empty: none
  std::string byId;             ///< the /dev/serial/by-id link; empty: none (no serial number)
  std::string usbDevice;        ///< the USB device's own E:/A: lines (ids, names, serial)

  [[nodiscard]] std::string Record() const {
    const std::string n = std::to_string(tty);
    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(socket);
    const std::string interface = usb + "/1-" + std::to_string(socket) + ":1.0";
    const std::string links = (byId.empty() ? "" : byId + " ") +
                              "/dev/serial/by-path/pci-0000:00:14.0-usb-0:" + std::to_string(socket) + ":1.0-port0";
    std::string text = "P: " + interface + "/ttyUSB" + n + "/tty/ttyUSB" + n + "\nN: ttyUSB" + n +
                       "\nE: DEVNAME=/dev/ttyUSB" + n + "\nE: SUBSYSTEM=tty\nE: MAJOR=188\nE: MINOR=" + n +
                       "\nE: DEVLINKS=" + links + "\nA: dev=188:" + n + "\n\n";
    text += "P: " + interface + "/ttyUSB" + n + "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=" + driver +
            "\nL: driver=../../../../../../bus/usb-serial/drivers/" + driver + "\n";
    if (!latencyTimer.empty()) text += "A: latency_timer=" + latencyTimer + "\n";
    text += "\nP: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n";
    if (interfaceBound) text += "E: DRIVER=" + driver + "\nL: driver=../../../../../bus/usb/drivers/" + driver + "\n";
    return text + "\nP: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + usbDevice + "\n";
  }
};

/// The FTDI FT232R with serial number A50285BI in USB socket 1-`socket` as ttyUSB`tty`.
inline UsbSerialAdapter Ftdi(int socket, int tty, const char* latencyMs) {
  return {socket,
          tty,
          "ftdi_sio",
          true,
          latencyMs,
          "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
          "E: ID_VENDOR_FROM_DATABASE=Future Technology Devices International, Ltd\nA: idVendor=0403\n"
          "A: idProduct=6001\nA: manufacturer=FTDI\nA: product=FT232R USB UART\nA: serial=A50285BI\n"};
}

/// A CH340 without a serial number in USB socket 1-`socket` as ttyUSB`tty`; `databaseLines` are
/// the names udev's hardware database gives it, if any.
inline UsbSerialAdapter Ch340(int socket, int tty, const std::string& databaseLines = {}) {
  return {socket,
          tty,
          "ch341-uart",
          false,
          {},
          {},
          databaseLines + "A: idVendor=1a86\nA: idProduct=7523\nA: product=USB Serial\n"};
}

/// The machine of the adapter tests, in umockdev's record format (a device, then its parents):
///   ttyUSB0  FTDI FT232R with serial number A50285BI, latency timer 16 ms   -> COM1
///   ttyUSB1  CH340 without a serial number, USB socket 1-2                   -> COM2
///   ttyUSB2  CH340 without a serial number, USB socket 1-3                   -> COM3
///   ttyACM0  CDC-ACM adapter (CH9102) that ModemManager would probe          -> COM65
///   1-4      CP2102 plugged in without a tty (brltty took it)
///   ttyS0    8250 port with a 16550A UART                                     -> COM129
///   ttyS1..3 8250 placeholders without a UART (type 0)
inline std::string AdapterMachine() {
  return Ftdi(1, 0, "16").Record() +
         Ch340(2, 1,
               "E: ID_VENDOR_FROM_DATABASE=QinHeng Electronics\n"
               "E: ID_MODEL_FROM_DATABASE=CH340 serial converter\n")
             .Record() +
         Ch340(3, 2, "E: ID_VENDOR_FROM_DATABASE=QinHeng Electronics\n").Record() + kOtherPorts;
}

/// A testbed with AdapterMachine() in it; removed with the object.
class MockedAdapters {
 public:
  MockedAdapters() : testbed_(umockdev_testbed_new()) {
    GError* error = nullptr;
    loaded_ = umockdev_testbed_add_from_string(testbed_, AdapterMachine().c_str(), &error) != 0;
    if (error != nullptr) {
      error_ = error->message;
      g_error_free(error);
    }
  }
  ~MockedAdapters() { g_object_unref(testbed_); }
  MockedAdapters(const MockedAdapters&) = delete;
  MockedAdapters& operator=(const MockedAdapters&) = delete;

  [[nodiscard]] bool loaded() const noexcept { return loaded_; }
  [[nodiscard]] const std::string& error() const noexcept { return error_; }
  [[nodiscard]] UMockdevTestbed* testbed() const noexcept { return testbed_; }

  /// Lets the program's ioctls on the mocked tty `device` ("/dev/ttyUSB0") reach the pseudo-
  /// terminal behind it (line settings, exclusive open), which umockdev otherwise refuses.
  bool PassIoctlsThrough(const char* device) {
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(ExecuteOnTheTty), nullptr);
    const bool attached = umockdev_testbed_attach_ioctl(testbed_, device, handler, nullptr) != 0;
    g_object_unref(handler);
    return attached;
  }

  /// Sets a sysfs attribute of the device at `sysPath` ("/sys/devices/...").
  void SetAttribute(const std::string& sysPath, const char* name, const char* value) {
    umockdev_testbed_set_attribute(testbed_, sysPath.c_str(), name, value);
  }

 private:
  static gboolean ExecuteOnTheTty(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client, gpointer /*data*/) {
    int error = 0;
    const int result = umockdev_ioctl_client_execute(client, &error, nullptr);
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
  }

  UMockdevTestbed* testbed_;
  bool loaded_ = false;
  std::string error_;
};

}  // namespace naru::test

#pragma once
// Mocked serial adapters as udev and sysfs show them, for tests run under umockdev's preload
// (umockdev-wrapper): the program's own libudev calls and /dev, /sys paths then see these.
#include <umockdev.h>

#include <string>

namespace naru::test {

/// The machine of the adapter tests, in umockdev's record format (a device, then its parents):
///   ttyUSB0  FTDI FT232R with serial number A50285BI, latency timer 16 ms   -> COM1
///   ttyUSB1  CH340 without a serial number, USB socket 1-2                   -> COM2
///   ttyUSB2  CH340 without a serial number, USB socket 1-3                   -> COM3
///   ttyACM0  CDC-ACM adapter (CH9102) that ModemManager would probe          -> COM65
///   1-4      CP2102 plugged in without a tty (brltty took it)
///   ttyS0    8250 port with a 16550A UART                                     -> COM129
///   ttyS1..3 8250 placeholders without a UART (type 0)
inline constexpr const char* kAdapterMachine =
    R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: DEVNAME=/dev/ttyUSB0
E: SUBSYSTEM=tty
E: MAJOR=188
E: MINOR=0
E: DEVLINKS=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0
A: dev=188:0

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0
E: SUBSYSTEM=usb-serial
E: DRIVER=ftdi_sio
L: driver=../../../../../../bus/usb-serial/drivers/ftdi_sio
A: latency_timer=16

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=ftdi_sio
L: driver=../../../../../bus/usb/drivers/ftdi_sio

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: ID_VENDOR_FROM_DATABASE=Future Technology Devices International, Ltd
A: idVendor=0403
A: idProduct=6001
A: manufacturer=FTDI
A: product=FT232R USB UART
A: serial=A50285BI

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1/tty/ttyUSB1
N: ttyUSB1
E: DEVNAME=/dev/ttyUSB1
E: SUBSYSTEM=tty
E: MAJOR=188
E: MINOR=1
E: DEVLINKS=/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0
A: dev=188:1

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1
E: SUBSYSTEM=usb-serial
E: DRIVER=ch341-uart
L: driver=../../../../../../bus/usb-serial/drivers/ch341-uart

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: ID_VENDOR_FROM_DATABASE=QinHeng Electronics
E: ID_MODEL_FROM_DATABASE=CH340 serial converter
A: idVendor=1a86
A: idProduct=7523
A: product=USB Serial

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB2/tty/ttyUSB2
N: ttyUSB2
E: DEVNAME=/dev/ttyUSB2
E: SUBSYSTEM=tty
E: MAJOR=188
E: MINOR=2
E: DEVLINKS=/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0
A: dev=188:2

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB2
E: SUBSYSTEM=usb-serial
E: DRIVER=ch341-uart
L: driver=../../../../../../bus/usb-serial/drivers/ch341-uart

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: ID_VENDOR_FROM_DATABASE=QinHeng Electronics
A: idVendor=1a86
A: idProduct=7523
A: product=USB Serial

P: /devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0/tty/ttyACM0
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

/// A testbed with kAdapterMachine in it; removed with the object.
class MockedAdapters {
 public:
  MockedAdapters() : testbed_(umockdev_testbed_new()) {
    GError* error = nullptr;
    loaded_ = umockdev_testbed_add_from_string(testbed_, kAdapterMachine, &error) != 0;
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

// The tests type into the cells with QTest, which makes Qt create its default keyboard device
// as a child of the application. The application of the tests is a function-local static, so at
// exit it would be destroyed after Qt's list of devices and its keyboard would unregister from a
// list that is gone. Touching the list here, before main, makes it outlive the application.
#include <QInputDevice>

namespace {
[[maybe_unused]] const bool kDeviceListFirst = (QInputDevice::devices(), true);
}  // namespace

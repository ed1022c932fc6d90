#pragma once
// Shared by the platform's libudev users, and by tests whose mocked devices call libudev too.
#include <mutex>

namespace naru::udev_detail {

/// libudev keeps process-wide state of its own (its random seed among others) that it does not
/// guard, so that even separate contexts on separate threads race: every use of it goes through
/// this lock. Each look at the devices is short; the ports' threads wait for one another rarely.
std::mutex& UdevLock();

}  // namespace naru::udev_detail

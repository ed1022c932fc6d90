#pragma once
// The window is built on the settings model: its names are the window's own names too.
namespace naru::settings {}
namespace naru::app {
using namespace settings;
}  // namespace naru::app

// The USB ids of serial adapter chips, the same on every platform.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "link/platform/SerialInventory.h"

namespace naru {

bool IsKnownSerialAdapter(const std::string& vendorId, const std::string& productId) {
  struct Id {
    std::string_view vendor;
    std::string_view product;
  };
  // FTDI, QinHeng (CH340/CH341/CH343/CH9102), Silicon Labs (CP210x), Prolific (PL2303).
  constexpr Id kAdapters[] = {{"0403", "6001"}, {"0403", "6010"}, {"0403", "6011"}, {"0403", "6014"}, {"0403", "6015"},
                              {"1a86", "7523"}, {"1a86", "7522"}, {"1a86", "5523"}, {"1a86", "55d3"}, {"1a86", "55d4"},
                              {"10c4", "ea60"}, {"10c4", "ea70"}, {"067b", "2303"}, {"067b", "23a3"}};
  return std::any_of(std::begin(kAdapters), std::end(kAdapters),
                     [&](const Id& id) { return id.vendor == vendorId && id.product == productId; });
}

}  // namespace naru

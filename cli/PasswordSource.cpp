#include "cli/PasswordSource.h"

#include <algorithm>
#include <cstdlib>

#include "text/CodePage.h"

namespace naru::cli {

ObtainedPassword ObtainPassword(const CommandArgs& /*args*/, std::uint32_t /*serialId*/) {
  ObtainedPassword result;
  const char* text = std::getenv("NARU_PASSWORD");
  if (text == nullptr) {
    result.error = "no password: set NARU_PASSWORD to the sensor's password";
    return result;
  }
  const auto bytes = text::Utf8ToCodePage(text);
  if (!bytes) {
    result.error = "NARU_PASSWORD holds a character that a sensor's password cannot hold";
    return result;
  }
  app::PasswordBytes password{};
  if (bytes->size() > password.size()) {
    result.error = "NARU_PASSWORD is longer than the 8 characters of a sensor's password";
    return result;
  }
  std::copy(bytes->begin(), bytes->end(), password.begin());
  result.password = password;
  return result;
}

}  // namespace naru::cli

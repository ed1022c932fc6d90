/*
 * Parses a double with strtod_l in the "C" locale, whatever the user's locale says.
 */
#include <locale.h>
#include <stdlib.h>

#include "text/CLocaleNumber.h"

namespace naru::text {

double StrtodInCLocale(const char* text, char** end) {
  // Created once, on the first call.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text, end, locale);
}

}  // namespace naru::text

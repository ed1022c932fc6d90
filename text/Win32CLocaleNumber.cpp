/*
 * Parses a double with _strtod_l in the "C" locale, whatever the user's locale says.
 */
#include <locale.h>
#include <stdlib.h>

#include "text/CLocaleNumber.h"

namespace naru::text {

double StrtodInCLocale(const char* text, char** end) {
  // Created once, on the first call.
  static const _locale_t locale = _create_locale(LC_ALL, "C");
  return _strtod_l(text, end, locale);
}

}  // namespace naru::text

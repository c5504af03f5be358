#include "platform/c_locale.h"

#include <clocale>
#include <locale.h>

namespace c_locale {

void hold_on_this_thread()
{
    // The C locale object is the library's own (no allocation): it is never
    // freed, and every thread that holds it shares it.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    ::uselocale(c);
}

}   // namespace c_locale

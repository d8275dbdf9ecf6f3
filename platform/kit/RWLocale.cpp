#include "RWLocale.h"

const RWLocale& RWLocale::global() {
    static const RWLocale locale;
    return locale;
}

/*
 * Three calls just return 0; huxtrerr traces its text through "%s", keeping percent signs literal.
 */
#include "HUX.h"

int huxercm() {
    return 0;
}

int huxerfdi(const char*, int, void*, void*, int, int, int, int, int) {
    return 0;
}

int huxtrerr(VOK1_EntryBlock* block, int line, const char* text) {
    VOK1_Printf(block, line, "%s", text != nullptr ? text : "");
    return 0;
}

int huxerdm() {
    return 0;
}

// Error frames of recoverable threads (our own stand-in). The runtime opens a thread's
// error frame with huxercm and huxerfdi, reports a caught fault with huxtrerr and closes
// the frame with huxerdm. Results are ignored by callers; no bookkeeping is kept.
#pragma once

#include "VOK1.h"

int huxercm();
int huxerfdi(const char* sourceFile, int code, void* word1, void* word2, int a, int b, int c,
             int line, int d);
// Writes the text as one trace line of the block's unit.
int huxtrerr(VOK1_EntryBlock* block, int line, const char* text);
int huxerdm();

// Private to the runtime: the C++ exception that carries a raise from throwException to
// the innermost CMRecoveryFrame of the thread. Nothing else may catch or throw it.
#pragma once

struct ZynRecoveryCarrier {};

namespace zyn_recovery {
// Number of frames the calling thread has open.
int openFrames();
}  // namespace zyn_recovery

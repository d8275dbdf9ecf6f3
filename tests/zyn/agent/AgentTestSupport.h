// Helpers of the agent framework tests: environment variables set for one scope.
#pragma once

#include "ScopedEnv.h"

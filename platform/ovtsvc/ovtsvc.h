// All runtime services of the remote-agent framework stand-in.
#pragma once

#include "HUX.h"
#include "OvtSignal.h"
#include "VOK1.h"
#include "WUN1.h"
#include "YOV1.h"
#include "ZynTrace.h"

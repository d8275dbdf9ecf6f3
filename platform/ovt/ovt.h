// The remote-agent framework stand-in: table API, start-up calls and main loop.
#pragma once

#include "GjovtList.h"
#include "LinkedListIter.h"
#include "OvtConfig.h"
#include "OvtSettings.h"
#include "OvtTypes.h"
#include "RemoteManager.h"
#include "RequestDetail.h"
#include "TableManager.h"
#include "gjovt.h"

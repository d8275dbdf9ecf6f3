// AutoCreateDefinitions: the queue managers listed for automatic creation, read by the
// constructor from the file named by TPX_AUTO_CREATE_FILENAME (default "tpxauto.txt" in the
// working directory). Each section headed "[LocalQueueManager]" (any case, anywhere on its
// line) defines one AutoCreateQMgr by the keys Name, BasedOn, Group and Port ("key = value",
// any case). Lines before the first section and lines with other keys are traced and
// ignored; a missing file gives an empty list. Lines are read whole, the last one also
// without a line end, and a CR before the line feed is dropped.
//
// Nothing in the agent reads the definitions yet. The list owns its definitions and deletes
// them with itself. One thread at a time.
#pragma once

#include "CMMemoryManager.h"
#include "RWSlistCollectables.h"

class AutoCreateDefinitions : public RWSlistCollectables, public CMMemoryManager {
  public:
    static constexpr const char* kDefaultFileName = "tpxauto.txt";
    static constexpr const char* kFileVariable = "TPX_AUTO_CREATE_FILENAME";

    AutoCreateDefinitions();
    AutoCreateDefinitions(const AutoCreateDefinitions&) = delete;
    AutoCreateDefinitions& operator=(const AutoCreateDefinitions&) = delete;
    ~AutoCreateDefinitions() override;
};

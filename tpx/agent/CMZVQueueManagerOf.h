// The queue manager behind an element's set: the set's connected system when it is a
// queue manager the agent reaches directly (class id 0x8FFF) or through another one
// (0x8FFE); null otherwise. Any thread.
#pragma once

class CMAgentResourceRequest;
class CMConnectedQmgr;

CMConnectedQmgr* ZVQueueManagerOf(const CMAgentResourceRequest& element);

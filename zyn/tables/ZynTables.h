// Registration functions of the agent's seven tables, called once each by the
// application's table loader on the framework's main thread: the six request tables with
// the name the application gives for each, then the node-status table. Each creates the
// table's manager and hands it to the framework, which owns it from then on; the result is
// 0, the framework's refusal code, or 0x21060002 when no manager could be made.
#pragma once

class CMAgentApplication;

// Result of an initialisation function that could not create its manager.
inline constexpr int ZYN_TABLE_NO_MANAGER = 0x21060002;
// Result of GetColumnInfo for a column index out of range.
inline constexpr int ZYN_TABLE_BAD_COLUMN = 0x21060007;

int zyn_zynsrca_init(char const* tableName, CMAgentApplication* application);
int zyn_zynconn_init(char const* tableName, CMAgentApplication* application);
int zyn_zynprca_init(char const* tableName, CMAgentApplication* application);
int zyn_zyngrcac_init(char const* tableName, CMAgentApplication* application);
int zyn_zynurcac_init(char const* tableName, CMAgentApplication* application);
int zyn_zynact_init(char const* tableName, CMAgentApplication* application);
int zyn_rnodests_init(CMAgentApplication* application);

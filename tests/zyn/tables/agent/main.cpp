// The tables' test agent: the test application serving the seven tables through the
// framework's socket until "SHUTDOWN". It knows two queue managers (QM1 connected with
// version 7, QM2), answers properties of kind 1 and system commands with return code 0.
// The shutdown pause is only reported on standard error, not slept.
#include <cstdio>

#include "TestAgentApplication.h"
#include "WUN1.h"
#include "ZynTables.h"
#include "ZynTestAgentHook.h"

namespace {
// Links the table units into the program whatever way the loader refers to them.
using TableInit = int (*)(char const*, CMAgentApplication*);
TableInit const volatile kTables[] = {zyn_zynsrca_init,  zyn_zynconn_init,  zyn_zynprca_init,
                                      zyn_zyngrcac_init, zyn_zynurcac_init, zyn_zynact_init};
int (*const volatile kNodeTable)(CMAgentApplication*) = zyn_rnodests_init;
}  // namespace

int main(int argc, char** argv) {
    ovtsvc::setSleepFunction([](int seconds) { std::fprintf(stderr, "sleep %d\n", seconds); });
    int result;
    {
        TestAgentApplication app;
        app.setDiscoveryNames({"QM1", "QM2"});
        app.setPropertiesText("<1;0;1;PX;>");
        app.setCommandResult(0, 0);
        app.connect("QM1", 7);
        result = app.Process(argc, argv);
    }
    return result;
}

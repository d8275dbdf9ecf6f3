// A small agent for the socket test: serves the dummy tables until "SHUTDOWN".
#include "DummyTables.h"
#include "WUN1.h"

extern "C" int ovt_sendCommand(int argc, char** argv) {
    return dummy::hook(argc, argv);
}

int main(int argc, char** argv) {
    // The hook's shutdown pause is not wanted in tests.
    ovtsvc::setSleepFunction([](int) {});
    OVT_RegisterAgentLoader(&dummy::loader);
    return drumain(argc, argv);
}

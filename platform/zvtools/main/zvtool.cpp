// The multi-call program of the simulated product's control programs: run under the name of
// a program (crtzvm, strzvm, ...; one link per name) it is that program; run as zvtool, the
// first argument names the program.
#include <iostream>
#include <string>

#include "ZvPrograms.h"

int main(int argc, char** argv) {
    std::string self = argc > 0 ? argv[0] : "zvtool";
    std::string name = self.substr(self.find_last_of('/') + 1);
    int first = 1;
    if (name == "zvtool") {
        if (argc < 2) {
            std::cout << "ZEV8020 Usage: zvtool PROGRAM [ARGUMENTS...]\n";
            return zvtools::kExitUsage;
        }
        name = argv[1];
        first = 2;
    }
    zvtools::ZvArgs args(argv + first, argv + argc);
    zvtools::logInvocation(name, args);
    int rc = 0;
    if (zvtools::scriptedRun(name, std::cout, rc)) {
        std::cout.flush();
        return rc;
    }
    rc = zvtools::runZvProgram(name, args, std::cout);
    if (rc < 0) {
        std::cout << "ZEV8020 Unknown program '" << name << "'.\n";
        rc = zvtools::kExitUsage;
    }
    std::cout.flush();
    return rc;
}

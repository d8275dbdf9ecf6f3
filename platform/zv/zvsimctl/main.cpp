// zvsimctl QMNAME WORD...: sends one control request to a running simulated queue manager
// and prints the reply. Exits 0 when the request was done, 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "ZvSimControl.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zvsimctl QMNAME WORD...\n");
        return 2;
    }
    std::vector<std::string> words(argv + 2, argv + argc);
    std::string reply;
    int rc = zvsim::control(argv[1], words, reply);
    std::FILE* out = rc == 0 ? stdout : stderr;
    if (!reply.empty()) std::fprintf(out, "%s\n", reply.c_str());
    return rc == 0 ? 0 : 1;
}

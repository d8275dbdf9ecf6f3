// zvsimctl QMNAME WORD...: sends one control request to a running simulated queue manager
// and prints the reply. Exits 0 when the request was done, 1 when it was not, 2 on a usage
// error. "zvsimctl help" (or QMNAME help) prints the requests.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZvSimControl.h"

namespace {

int usage(std::FILE* out, int rc) {
    std::fprintf(out, "usage: zvsimctl QMNAME WORD...\n%s", zvsim::kControlRequests);
    return rc;
}

bool isHelp(char const* word) {
    return std::strcmp(word, "help") == 0 || std::strcmp(word, "--help") == 0 ||
           std::strcmp(word, "-h") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && isHelp(argv[1])) return usage(stdout, 0);
    if (argc < 3) return usage(stderr, 2);
    if (argc == 3 && isHelp(argv[2])) return usage(stdout, 0);
    std::vector<std::string> words(argv + 2, argv + argc);
    std::string reply;
    int rc = zvsim::control(argv[1], words, reply);
    std::FILE* out = rc == 0 ? stdout : stderr;
    if (!reply.empty()) std::fprintf(out, "%s\n", reply.c_str());
    return rc == 0 ? 0 : 1;
}

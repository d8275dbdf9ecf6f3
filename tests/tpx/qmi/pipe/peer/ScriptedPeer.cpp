// A scripted stand-in for tpxczvu1: for each line "N HEX" of the file named by
// TPX_TEST_PEER_SCRIPT it reads N request bytes from descriptor argv[2], appends them to the
// file named by TPX_TEST_PEER_CAPTURE and writes the bytes HEX to descriptor argv[3]. After
// the script it copies what else arrives until the end. A line "0 exit" ends it at once. Its
// arguments go, one a line, to TPX_TEST_PEER_ARGS.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    int in = std::atoi(argv[2]);
    int out = std::atoi(argv[3]);
    {
        std::ofstream args(std::getenv("TPX_TEST_PEER_ARGS"));
        for (int i = 0; i < argc; ++i) args << argv[i] << "\n";
    }
    std::ofstream capture(std::getenv("TPX_TEST_PEER_CAPTURE"), std::ios::binary);
    std::ifstream script(std::getenv("TPX_TEST_PEER_SCRIPT"));
    auto readSome = [&](std::size_t n) {
        std::string got;
        char buf[4096];
        while (got.size() < n) {
            ssize_t r = ::read(in, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        capture << got;
        capture.flush();
        return got.size() == n;
    };
    for (std::string line; std::getline(script, line);) {
        std::istringstream words(line);
        std::size_t n = 0;
        std::string hex;
        words >> n >> hex;
        if (hex == "exit") return 0;
        if (!readSome(n)) return 1;
        std::string reply;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            reply.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        if (::write(out, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
            return 1;
    }
    readSome(static_cast<std::size_t>(-1) / 2);
    return 0;
}

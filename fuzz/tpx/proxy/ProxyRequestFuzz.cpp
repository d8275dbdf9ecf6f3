// The proxy's request reader fed arbitrary bytes: every request is served or the link is
// closed, with no crash, overread or outsized allocation.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CMZVUnixConnection.h"
#include "VOK1.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The lines a closed link writes whatever the flags go nowhere.
    ::setenv("OVT_TRACE_FILE", "/dev/null", 1);
    ovtsvc::reloadTraceSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 60000) return 0;  // what one pipe holds without a reader
    int requests[2];
    if (::pipe(requests) != 0) return 0;
    int replies = ::open("/dev/null", O_WRONLY);
    if (::write(requests[1], data, size) != static_cast<ssize_t>(size)) size = 0;
    ::close(requests[1]);
    {
        CMZVUnixConnection connection(CMZVUnixConnection::PROXY_ROLE);
        connection.setInputOutput(requests[0], replies);
        while (connection.ServeRequest()) {
        }
    }
    return 0;  // the connection closed both descriptors
}

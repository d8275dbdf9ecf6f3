// Random replies to the PCF iterator and the translation: the first byte picks the
// descriptor's encoding and code page, the rest is the message data. Every reader, search
// and copy must stay within the data, and every walk must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PCFMessage.h"
#include "PCFMessageIterator.h"
#include "PCFTranslate.h"
#include "ZVMessage.h"

namespace {

long walkAndRead(PCFMessage& m) {
    long sum = 0;
    long steps = 0;
    PCFMessageIterator it(&m);
    while (!it.IsNull()) {
        sum += it.Type() + it.Parameter() + it.Value() + it.CodedCharSetId();
        long length = it.Length();
        if (unsigned char* s = it.Strings()) {
            long count = it.Type() == 6 ? it.Count() : 1;
            long bytes = count * it.StringLength();
            if (bytes > length) std::abort();
            for (long i = 0; i < bytes; ++i) sum += s[i];
        }
        if (std::int32_t* v = it.IntValues()) {
            if (16 + 4 * it.Count() > length) std::abort();
            for (long i = 0; i < it.Count(); ++i) sum += v[i];
        }
        if (++steps > m.DataLength()) std::abort();  // a walk that does not end
        if (++it == 0) break;
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const long kEncodings[] = {546, 273, 0, 1, 2, 0x111};
    static const long kCcsids[] = {0, 500, 37, 1208, 819, 871, -1000, 285};
    long encoding = kEncodings[data[0] % 6];
    long ccsid = kCcsids[(data[0] >> 3) % 8];
    ZVMessage raw(data + 1, static_cast<long>(size - 1));
    raw.SetEncoding(encoding);
    raw.SetCodedCharSetId(ccsid);

    PCFMessage copy(raw);
    long sum = walkAndRead(copy);
    sum += copy.TestDup(4, copy.ResourceType());
    char name[49];
    copy.ResourceName(name, sizeof name);
    if (std::strlen(name) > 48) std::abort();

    // Every structure copied into a command of its own.
    PCFMessage command(64, 4096);
    PCFMessageIterator it(&copy);
    for (int i = 0; i < 64 && !it.IsNull(); ++i) {
        command.NewParameter(it);
        if (++it == 0) break;
    }
    sum += walkAndRead(command);

    // Translated in place, taken over from the raw reply.
    PCFMessage reply(0, 0);
    reply << raw;
    sum += walkAndRead(reply);
    volatile long sink = sum;
    (void)sink;
    return 0;
}

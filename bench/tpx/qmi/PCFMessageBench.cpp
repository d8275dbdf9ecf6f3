// Building a PCF command of 40 parameters (integers, strings, one list of each) and walking
// it with the iterator, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "PCFMessage.h"
#include "PCFMessageIterator.h"

namespace {

const long kValues[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const unsigned char kStrings[] = "QUEUE.ONE...QUEUE.TWO...QUEUE.THREE.QUEUE.FOUR..";

// 19 integers, 19 strings, one integer list and one string list.
void build(PCFMessage& m) {
    m.SetCommand(13);
    for (long i = 0; i < 19; ++i) m.NewParameter(1000 + i, i);
    for (long i = 0; i < 19; ++i) m.NewParameter(2000 + i, "SYSTEM.ADMIN.COMMAND.QUEUE");
    m.NewParameterList(1001, 8, kValues);
    m.NewParameterList(2010, 4, 12, kStrings, 0);
}

long walk(PCFMessage& m) {
    long sum = 0;
    PCFMessageIterator it(&m);
    do {
        sum += it.Parameter() + it.Length();
    } while (++it != 0);
    return sum;
}

void PcfBuildAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        PCFMessage m;
        build(m);
        long sum = walk(m);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PcfBuildAndWalk);

void MemcpyOfTheSameBytes(benchmark::State& state) {
    PCFMessage m;
    build(m);
    std::vector<unsigned char> bytes(m.Address(), m.Address() + m.DataLength());
    std::vector<unsigned char> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyOfTheSameBytes);

}  // namespace

int main(int argc, char** argv) {
    return tpxbench::runWithRatios(argc, argv, {{"PcfBuildAndWalk", "MemcpyOfTheSameBytes"}});
}

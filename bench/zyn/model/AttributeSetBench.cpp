// Parsing and writing the text form of a typical queue definition (about 40 attributes,
// 1 KB of text) beside RapidJSON parsing and writing the same data as a JSON object (each
// full key a member holding the array of its values). The summary prints the ratios.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "BenchRatio.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CMAttributeSet.h"
#include "ZynTrace.h"

namespace {

// One attribute: its key and one or more values. The pointers refer to string literals, which live
// as long as the program, so the JSON side can refer to them without copying.
struct Item {
    int key;
    std::vector<const char*> values;
};

// A local queue as an inquiry returns it.
const std::vector<Item> kQueue = {
    {2016, {"PAYROLL.REQUESTS.FROM.BRANCH.OFFICES.PRIMARY"}},
    {2013, {"Requests from the branch offices; replies go to PAYROLL.REPLIES"}},
    {20, {"1"}},
    {6, {"5"}},
    {5, {"1"}},
    {15, {"5000"}},
    {13, {"4194304"}},
    {4, {"1"}},
    {8, {"1"}},
    {9, {"0"}},
    {10, {"1"}},
    {16, {"0"}},
    {17, {"1"}},
    {21, {"0"}},
    {22, {"999999999"}},
    {23, {"0"}},
    {24, {"80"}},
    {25, {"20"}},
    {26, {"1"}},
    {27, {"0"}},
    {28, {"1"}},
    {29, {"0"}},
    {34, {"0"}},
    {36, {"1"}},
    {40, {"0"}},
    {43, {"0"}},
    {2001, {"PAYROLL.REQUESTS.PROCESS.DEFINITION.PRIMARY"}},
    {2002, {"PAYROLL.REQUESTS.BACKOUT.QUEUE.PRIMARY"}},
    {2004, {"2026-12-21"}},
    {2005, {"14.09.22"}},
    {2008, {"PAYROLL.INITIATION.QUEUE"}},
    {2019, {"TRIGGER.DATA>PAYROLL.REQUESTS;BRANCH.OFFICES;PRIMARY"}},
    {2027, {"PAYROLL.CLUSTER"}},
    {2029, {"PAYROLL.CLUSTER.NAMELIST"}},
    {2022, {"2026-12-20", "2026-12-21"}},
    {2023, {"11.58.01", "14.09.22"}},
    {44, {"2"}},
    {45, {"-1"}},
    {4097, {"PAYROLL", "BRANCH", "OFFICE", "NORTH", "SOUTH", "EAST", "WEST"}},
    {6105, {"Queue for payroll requests of every branch office, kept for 30 days"}},
};

CMAttributeSet buildSet() {
    CMAttributeSet s;
    for (const Item& item : kQueue) {
        auto* a = new CMAttribute(CMAttributeKey(item.key));
        // A key with several values gets one setValue call per value, in table order: two for
        // 2022, seven for 4097.
        for (const char* v : item.values) a->setValue(v);
        s.insert(a);
    }
    return s;
}

// The buffer gets the size the set itself reports, and the result is read back as a C string, so
// it ends at the first zero byte.
std::string setText() {
    CMAttributeSet s = buildSet();
    std::vector<char> buf(static_cast<std::size_t>(s.getCharAttributeSize()));
    s.getCharAttribute(buf.data(), static_cast<int>(buf.size()));
    return buf.data();
}

std::string jsonText() {
    rapidjson::Document d;
    d.SetObject();
    auto& alloc = d.GetAllocator();
    for (const Item& item : kQueue) {
        rapidjson::Value values(rapidjson::kArrayType);
        // StringRef stores the pointer and its length without copying the characters. That holds
        // here because the literals outlive the document.
        for (const char* v : item.values) values.PushBack(rapidjson::StringRef(v), alloc);
        std::string name = std::to_string(item.key);
        // The name is a local string that dies at the end of this pass, so the allocator makes a
        // copy of it for the document. AddMember moves the array out of values and leaves it null.
        // Key 2022 ends up as "2022":["2026-12-20","2026-12-21"].
        d.AddMember(rapidjson::Value(name.c_str(), alloc), values, alloc);
    }
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    d.Accept(writer);
    return out.GetString();
}

// The text is prepared before the loop, and a new set is constructed and destroyed in each pass.
// This differs from the assign benchmark below, which keeps one set throughout.
void BM_AttributeSetParse(benchmark::State& state) {
    const std::string text = setText();
    for (auto _ : state) {
        CMAttributeSet s(text.c_str(), 1);
        benchmark::DoNotOptimize(s.entries());
    }
    // Throughput is counted over this format's own text length. The JSON text has a different
    // length, so bytes per second and the time ratio in the summary answer different questions.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // This is the number of rows in the table, 40, and not a count taken from the parsed set.
    state.counters["attributes"] = static_cast<double>(kQueue.size());
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AttributeSetParse);

// The same text assigned to one set again and again: the buckets keep their room.
void BM_AttributeSetAssign(benchmark::State& state) {
    const std::string text = setText();
    CMAttributeSet s;
    for (auto _ : state) {
        s = text.c_str();
        benchmark::DoNotOptimize(s.entries());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AttributeSetAssign);

void BM_JsonParse(benchmark::State& state) {
    const std::string text = jsonText();
    for (auto _ : state) {
        // A new document per pass means its allocator is created and freed inside the timing,
        // matching the new set in BM_AttributeSetParse.
        rapidjson::Document d;
        // This form of Parse leaves the source text unchanged, so the same string can serve all
        // passes. Parsing in place would overwrite it.
        d.Parse(text.c_str());
        benchmark::DoNotOptimize(d.MemberCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_JsonParse);

void BM_AttributeSetFormat(benchmark::State& state) {
    // The temporary string from setText lives until the end of this declaration, long enough for
    // the constructor to read it.
    const CMAttributeSet s(setText().c_str(), 1);
    std::vector<char> buf;
    for (auto _ : state) {
        // Callers size their buffer from the set each time.
        const int size = s.getCharAttributeSize();
        // The set does not change, so the size is the same in each pass. After the first pass the
        // vector already has the room, and resize allocates nothing more.
        buf.resize(static_cast<std::size_t>(size));
        s.getCharAttribute(buf.data(), size);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_AttributeSetFormat);

// Parsing happens once, before the loop, so the timing covers writing alone.
void BM_JsonWrite(benchmark::State& state) {
    rapidjson::Document d;
    const std::string text = jsonText();
    d.Parse(text.c_str());
    for (auto _ : state) {
        rapidjson::StringBuffer out;
        // A writer that has finished a root value needs a reset before it can write another, so
        // each pass makes a new one. The output buffer is new as well, and its growth is part of
        // the measured time.
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        d.Accept(writer);
        benchmark::DoNotOptimize(out.GetString());
    }
}
BENCHMARK(BM_JsonWrite);

// Pairs whose ratio the summary prints: (measured, baseline).
const tpxbench::RatioPairs kPairs = {
    {"BM_AttributeSetParse", "BM_JsonParse"},
    {"BM_AttributeSetAssign", "BM_JsonParse"},
    {"BM_AttributeSetFormat", "BM_JsonWrite"},
};

}  // namespace

int main(int argc, char** argv) {
    // Tracing goes to /dev/null unless the user named a file, and this must come before the reload
    // that follows. Both the size report and the benchmarks then run under the same trace
    // settings.
    if (std::getenv("OVT_TRACE_FILE") == nullptr) ::setenv("OVT_TRACE_FILE", "/dev/null", 1);
    ovtsvc::reloadTraceSettings();
    std::printf("attribute-set text: %zu bytes, JSON text: %zu bytes\n", setText().size(),
                jsonText().size());
    return tpxbench::runWithRatios(argc, argv, kPairs);
}

// Rendering a 40-attribute local-queue alter into command text and into PCF, beside a
// baseline that appends the same keyword and value texts, prepared in a vector, into one
// std::string. The summary prints the ratios; the goal for text is at most 3.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "BenchRatio.h"
#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"

namespace {

struct Item {
    int key;
    const char* value;
};

// Forty attributes of the local-queue list.
const std::vector<Item> kAlter = {
    {6, "5"},
    {5, "1"},
    {2013, "Payroll requests from the branch offices"},
    {10, "0"},
    {2019, "PAYROLL.BACKOUT"},
    {22, "3"},
    {4, "2"},
    {34, "0"},
    {9, "0"},
    {57, "1"},
    {2008, "SYSTEM.CHANNEL.INITQ"},
    {15, "50000"},
    {13, "4194304"},
    {16, "1"},
    {8, "1"},
    {23, "1"},
    {24, "1"},
    {78, "0"},
    {2012, "PAYROLL.TRIGGER.PROCESS"},
    {40, "80"},
    {41, "20"},
    {43, "1"},
    {44, "0"},
    {42, "1"},
    {46, "2"},
    {54, "999999999"},
    {21, "999999999"},
    {45, "1"},
    {3583, "DEFAULT"},
    {2023, "payroll trigger data"},
    {29, "1"},
    {26, "0"},
    {28, "1"},
    {12, "0"},
    {2029, "PAYCLUS"},
    {61, "0"},
    {123, "-3"},
    {134, "-3"},
    {128, "-3"},
    {188, "0"},
};

void fill(CMAttributeSet& set) {
    for (const Item& item : kAlter) {
        auto* attribute = new CMAttribute(CMAttributeKey(item.key));
        attribute->setValue(item.value);
        set.insert(attribute);
    }
}

void BM_SetToText(benchmark::State& state) {
    CMAttributeSet set;
    fill(set);
    CMZVTranslate translator;
    for (auto _ : state) {
        const char* text = translator.CMAttributeSetToText(4096 + 5, "PAYROLL.REQUESTS", 2, set);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SetToText);

void BM_SetToPCF(benchmark::State& state) {
    CMAttributeSet set;
    fill(set);
    CMZVTranslate translator;
    for (auto _ : state) {
        PCFMessage message(1024, 524288);
        const int ok =
            translator.CMAttributeSetToPCF(4096 + 5, "PAYROLL.REQUESTS", 2, set, &message);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_SetToPCF);

// The same keyword/value texts, already made, appended into one string.
void BM_AppendBaseline(benchmark::State& state) {
    CMAttributeSet set;
    fill(set);
    CMZVTranslate translator;
    std::vector<std::string> pieces = {"ALTER  QLOCAL  ('PAYROLL.REQUESTS') "};
    for (const Item& item : kAlter) {
        CMAttribute attribute{CMAttributeKey(item.key)};
        attribute.setValue(item.value);
        pieces.emplace_back(translator.CMAttributeToTextPCF(attribute, 0));
    }
    for (auto _ : state) {
        std::string text;
        for (const std::string& piece : pieces) text += piece;
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_AppendBaseline);

}  // namespace

int main(int argc, char** argv) {
    return tpxbench::runWithRatios(
        argc, argv, {{"BM_SetToText", "BM_AppendBaseline"}, {"BM_SetToPCF", "BM_AppendBaseline"}});
}

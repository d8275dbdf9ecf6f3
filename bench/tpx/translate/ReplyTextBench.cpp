// Reading the record of a DISPLAY reply (a local queue, 40 attributes) into an attribute set,
// beside splitting the same text into keyword/value pairs with a plain hand-written scan. The
// summary prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchRatio.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "TextReply.h"
#include "ZynTrace.h"

namespace {

// The text is made once, on the first call, and later calls return a reference to that same static
// string. The benchmarks can therefore hold a string_view on it for a whole run, and both of them
// read identical bytes.
const std::string& recordText() {
    static const std::string text = [] {
        std::string attributes =
            "QUEUE(PAYROLL.REQUESTS.FROM.BRANCH.OFFICES) TYPE(QLOCAL) " +
            zvreply::TextReply::descr("Payroll requests from the branch offices") +
            " PROCESS(PAYROLL.TRIGGER) BOQNAME(PAYROLL.BACKOUT) "
            "INITQ(SYSTEM.DEFAULT.INITIATION.QUEUE)"
            " TRIGDATA(branch data) CLUSTER( ) CLUSNL( ) STGCLASS(DEFAULT) CRDATE(2026-12-26)"
            " CRTIME(10.15.00) ALTDATE(2026-12-26) ALTTIME(10.16.00) GET(ENABLED) PUT(ENABLED)"
            " DEFPRTY(5) DEFPSIST(YES) MAXDEPTH(500000) MAXMSGL(4194304) BOTHRESH(3)"
            " SHARE DEFSOPT(SHARED) HARDENBO MSGDLVSQ(PRIORITY) RETINTVL(999999999)"
            " USAGE(NORMAL) TRIGGER TRIGTYPE(FIRST) TRIGDPTH(1) TRIGMPRI(0) QDEPTHHI(80)"
            " QDEPTHLO(20) QDPMAXEV(ENABLED) QDPHIEV(DISABLED) QDPLOEV(DISABLED)"
            " QSVCINT(999999999) QSVCIEV(NONE) DISTL(NO) NPMCLASS(NORMAL) DEFBIND(OPEN)"
            " SCOPE(QMGR) MONQ(QMGR) STATQ(QMGR) ACCTQ(QMGR)";
        // The second message carries the record, so the list must hold at least two. Cutting at
        // kRecordTextOffset drops what stands before the record text, and substr throws if the
        // message is shorter than that offset.
        auto messages = zvreply::TextReply().record("WYDM401I", attributes).messages();
        return messages[1].substr(zvreply::kRecordTextOffset);
    }();
    return text;
}

// The translator is set up once outside the loop, while the set is built and destroyed in each
// pass. The time thus covers filling an empty set and freeing it again, as the hand scan's time
// covers its vector.
void BM_TextToAttributeSet(benchmark::State& state) {
    CMZVTranslate translator;
    const std::string_view text = recordText();
    for (auto _ : state) {
        CMAttributeSet set;
        int ok = translator.TextToCMAttributeSet(CMResourceType(1, 5), set, text);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(set.entries());
    }
}
BENCHMARK(BM_TextToAttributeSet);

// Keyword, then its value up to the closing parenthesis when one follows.
std::vector<std::pair<std::string, std::string>> scan(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t i = 0;
    auto delimiter = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '(' || c == ')';
    };
    while (i < text.size()) {
        while (i < text.size() && delimiter(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !delimiter(text[i])) ++i;
        // After the delimiters are skipped, an empty keyword can mean only that the text has
        // ended, for example after trailing blanks.
        if (i == start) break;
        std::string keyword(text.substr(start, i - start));
        std::string value;
        // A value counts only when its parenthesis touches the keyword. "TRIGDATA(branch data)
        // SHARE" gives TRIGDATA with "branch data", then SHARE with an empty value. "CLUSTER( )"
        // keeps its single blank, since nothing is trimmed.
        if (i < text.size() && text[i] == '(') {
            std::size_t close = text.find(')', i + 1);
            // An unclosed value takes the rest of the text. For "GET(ENABLED", 11 characters long,
            // close becomes 11, the value is the 7 characters from index 4, and i becomes 12,
            // which ends the outer loop.
            if (close == std::string_view::npos) close = text.size();
            value.assign(text.substr(i + 1, close - i - 1));
            i = close + 1;
        }
        items.emplace_back(std::move(keyword), std::move(value));
    }
    return items;
}

void BM_HandScanToVector(benchmark::State& state) {
    const std::string_view text = recordText();
    for (auto _ : state) {
        auto items = scan(text);
        benchmark::DoNotOptimize(items.data());
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_HandScanToVector);

const tpxbench::RatioPairs kPairs = {{"BM_TextToAttributeSet", "BM_HandScanToVector"}};

}  // namespace

int main(int argc, char** argv) {
    // The variable has to be set before the reload below, so that the reload can see it. A trace
    // file chosen by the user is kept.
    if (std::getenv("OVT_TRACE_FILE") == nullptr) ::setenv("OVT_TRACE_FILE", "/dev/null", 1);
    ovtsvc::reloadTraceSettings();
    CMAttributeSet probe;
    CMZVTranslate translator;
    // This untimed pass fills the probe just for the counts printed next.
    translator.TextToCMAttributeSet(CMResourceType(1, 5), probe, recordText());
    std::printf("record: %zu bytes, %zu attributes read, %zu items scanned\n", recordText().size(),
                static_cast<std::size_t>(probe.entries()), scan(recordText()).size());
    return tpxbench::runWithRatios(argc, argv, kPairs);
}

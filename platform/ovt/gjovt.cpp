/*
 * Holds one request's rows and tests rows against its predicates. InsertRow copies rows into
 * chunks; count_ tells how many are held, sent_ how many of these were taken, and takeUnsent hands
 * Dispatch the difference. CheckForException asks the table's ColumnIsException about each
 * predicate, and the IsException overloads do the comparing. The row methods here take the
 * recursive rowMutex_, while the constructor and destructor enter and remove the instance in the
 * runtime under its handle.
 */
#include "gjovt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "OvtRuntime.h"
#include "TableManager.h"
#include "YOV1.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("OVTGJOVT");

namespace {

// Here cmp is the three-way result of column against value: negative, zero or positive. An
// operator outside the enum holds for nothing.
bool holds(_IntfOper op, int cmp) {
    switch (op) {
        case IntfOper_EQ:
            return cmp == 0;
        case IntfOper_NE:
            return cmp != 0;
        case IntfOper_LT:
            return cmp < 0;
        case IntfOper_LE:
            return cmp <= 0;
        case IntfOper_GT:
            return cmp > 0;
        case IntfOper_GE:
            return cmp >= 0;
    }
    return false;
}

// The whole text as a decimal number (blanks around it allowed); false otherwise.
bool parseNumber(const char* text, long long* out) {
    if (text == nullptr) return false;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text, &end, 10);
    // When there are no digits strtoll returns 0 and leaves end at the start, so an empty text
    // would otherwise pass as 0. A number out of range is refused rather than clamped.
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    *out = n;
    return true;
}

int compareSigned(_IntfOper op, long long number, char* value) {
    long long v = 0;
    // Returns before the operator is looked at, so even "not equal" fails for a value that is not
    // a number.
    if (!parseNumber(value, &v)) return 0;
    int cmp = number < v ? -1 : (number > v ? 1 : 0);
    return holds(op, cmp) ? 1 : 0;
}

int compareUnsigned(_IntfOper op, unsigned long long number, char* value) {
    long long v = 0;
    if (!parseNumber(value, &v)) return 0;
    int cmp;
    // A negative value lies below every unsigned number. Cast to unsigned, -1 would become the
    // largest one; here 5 against "-1" gives cmp 1, so "greater than" holds.
    if (v < 0) {
        cmp = 1;
    } else {
        unsigned long long u = static_cast<unsigned long long>(v);
        cmp = number < u ? -1 : (number > u ? 1 : 0);
    }
    return holds(op, cmp) ? 1 : 0;
}

}  // namespace

gjovt::gjovt(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : detail_(detail),
      context_(context),
      manager_(manager),
      handle_(ovt::Runtime::get().registerInstance(this)),
      interval_(detail != nullptr ? detail->interval() : 60),
      sampleType_(detail != nullptr ? detail->sampleType() : 0) {}

gjovt::~gjovt() {
    ovt::Runtime::get().unregisterInstance(handle_);
}

void gjovt::PrintSelf() {}

int gjovt::NumColumns() {
    return 0;
}

int gjovt::GetColumnInfo(ColumnInfo*, int) {
    return 1;
}

int gjovt::ExecuteCommand(char*, int, char*) {
    return 0;
}

int gjovt::CommandCompleted(GjovtAutomationCapsule*) {
    return 0;
}

int gjovt::ColumnIsException(char*, char*, _IntfOper, char*) {
    return 0;
}

int gjovt::CheckForException(char* row) {
    // Without a request there is no predicate to fail, so a row passes; a null row does not.
    if (detail_ == nullptr || row == nullptr) return row != nullptr ? 1 : 0;
    for (const RequestDetail::Predicate& p : detail_->predicates()) {
        // The table's test takes plain char pointers, so it gets copies and cannot change the
        // stored predicates.
        std::string column = p.column;
        std::string value = p.value;
        if (ColumnIsException(row, column.data(), p.op, value.data()) == 0) return 0;
    }
    return 1;
}

void gjovt::SetRowSize(int bytes) {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    if (bytes < 0 || bytes > 65535) bytes = 0;
    // Setting the same size again keeps the rows. A new size drops them all, sent or not, since
    // the chunks were cut into slots of the old size.
    if (bytes == rowSize_) return;
    rowSize_ = bytes;
    chunks_.clear();
    rowIndex_.clear();
    count_ = 0;
    sent_ = 0;
}

void gjovt::SetAllocationDefault(int rows) {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    allocationDefault_ = rows < 1 ? 1 : (rows > 4096 ? 4096 : rows);
}

char* gjovt::Data(int i) {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    if (i < 0 || static_cast<std::size_t>(i) >= rowIndex_.size()) return nullptr;
    return rowIndex_[static_cast<std::size_t>(i)];
}

int gjovt::NumDataItems() const {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    return count_;
}

int gjovt::NumRowsAllocated() const {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    return static_cast<int>(rowIndex_.size());
}

void gjovt::ClearCount() {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    // Only the counters go back; the chunks and their index stay and are filled again by the next
    // rows.
    count_ = 0;
    sent_ = 0;
}

int gjovt::InsertRow(char* row) {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    if (row == nullptr || rowSize_ <= 0) return 1;
    if (count_ >= ovt::Runtime::get().maxRows()) {
        ZYN_TRACE_IF(VOK1_ERROR, "Row store of table %s is full (%d rows)", TableName(), count_);
        return 2;
    }
    // Grows by a whole chunk when every slot is used. With a default of 10 rows of 100 bytes, the
    // eleventh row adds 1000 bytes and slots 10 to 19; earlier rows stay where they are.
    if (static_cast<std::size_t>(count_) >= rowIndex_.size()) {
        std::size_t rows = static_cast<std::size_t>(allocationDefault_);
        std::size_t size = static_cast<std::size_t>(rowSize_);
        chunks_.push_back(std::make_unique<char[]>(rows * size));
        char* base = chunks_.back().get();
        for (std::size_t i = 0; i < rows; ++i) rowIndex_.push_back(base + i * size);
    }
    std::memcpy(rowIndex_[static_cast<std::size_t>(count_)], row,
                static_cast<std::size_t>(rowSize_));
    ++count_;
    return 0;
}

std::vector<std::string> gjovt::takeUnsent(bool clear) {
    std::lock_guard<std::recursive_mutex> g(rowMutex_);
    std::vector<std::string> rows;
    // With 5 rows held and 3 already taken, this copies rows 3 and 4 and then sets sent_ to 5. The
    // copies let the caller send them without holding the lock.
    for (int i = sent_; i < count_; ++i) {
        rows.emplace_back(rowIndex_[static_cast<std::size_t>(i)],
                          static_cast<std::size_t>(rowSize_));
    }
    sent_ = count_;
    if (clear) count_ = sent_ = 0;
    return rows;
}

int gjovt::IsException(_IntfOper op, char* column, char* value, int length) {
    if (column == nullptr || value == nullptr || length < 0) return 0;
    std::size_t n = static_cast<std::size_t>(length);
    std::size_t vlen = std::strlen(value);
    // Compares up to the longer of the two, with blanks in place of the missing bytes, so a column
    // "QM1  " equals the value "QM1". Bytes compare as unsigned, which puts those above 0x7f last.
    std::size_t width = n > vlen ? n : vlen;
    int cmp = 0;
    for (std::size_t i = 0; i < width && cmp == 0; ++i) {
        unsigned char a = i < n ? static_cast<unsigned char>(column[i]) : ' ';
        unsigned char b = i < vlen ? static_cast<unsigned char>(value[i]) : ' ';
        if (a != b) cmp = a < b ? -1 : 1;
    }
    return holds(op, cmp) ? 1 : 0;
}

int gjovt::IsException(_IntfOper op, long number, char* value) {
    return compareSigned(op, number, value);
}

int gjovt::IsException(_IntfOper op, int number, char* value) {
    return compareSigned(op, number, value);
}

int gjovt::IsException(_IntfOper op, unsigned long number, char* value) {
    return compareUnsigned(op, number, value);
}

int gjovt::IsException(_IntfOper op, unsigned int number, char* value) {
    return compareUnsigned(op, number, value);
}

int gjovt::GetFilterInfo(WAP1_FILTERINFO** info) {
    if (detail_ == nullptr) return 1;
    return detail_->nextFilter(info);
}

gjovt* gjovt::UseHandle(unsigned long handle) {
    return ovt::Runtime::get().useHandle(handle);
}

int gjovt::Dispatch() {
    // Rows count as sent once they are taken, whatever the delivery returns, so a later Dispatch
    // does not offer them again.
    std::vector<std::string> rows = takeUnsent();
    if (detail_ == nullptr || !detail_->sink_) return 1;
    if (rows.empty()) return 0;
    return detail_->sink_->deliver(detail_->requestId_, rows, true) ? 0 : 1;
}

void gjovt::Drop() {
    YOV1_Drop(handle_);
}

void gjovt::_set_interval(int seconds) {
    interval_ = seconds < 1 ? 1 : seconds;
}

void gjovt::DumpThresholds() {
    ZYN_TRACE_PRINTF("\tthresholds: none\n");
}

const char* gjovt::ApplicationName() const {
    return manager_ != nullptr ? manager_->ApplicationName() : "";
}

const char* gjovt::TableName() const {
    return manager_ != nullptr ? manager_->TableName() : "";
}

unsigned long gjovt::Identifier() const {
    return detail_ != nullptr ? detail_->requestId_ : 0;
}

// What a client asked of one table request: its filter records, its predicates, the sample
// type and the sampling interval. The framework builds one for each table request before
// the table's CreateCtira is called and owns it until the instance is destroyed; the
// instance reads it through gjovt (GetFilterInfo, CheckForException, Interval).
//
// Building (addFilter, addPredicate, setters) happens on one thread before the request is
// opened; afterwards the detail is read by the instance's sample thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "OvtTypes.h"

namespace ovt {
class RowSink;
class Runtime;
}  // namespace ovt

class RequestDetail {
  public:
    // Limits of what one request may carry.
    static constexpr int kMaxFilters = 64;
    static constexpr int kMaxColumnName = 64;
    static constexpr int kMaxValueLength = 32767;
    static constexpr int kMaxPredicates = 64;

    struct Predicate {
        std::string column;  // upper case
        _IntfOper op;
        std::string value;
    };

    RequestDetail() = default;
    RequestDetail(const RequestDetail&) = delete;
    RequestDetail& operator=(const RequestDetail&) = delete;

    // Adds one filter record; the value bytes are copied. Returns an empty text, or why the
    // record was refused (bad column name, value too long, an integer value that is not 4
    // bytes, too many records); a refused record is not added.
    std::string addFilter(const std::string& column, int type, const std::string& value);
    // Adds a predicate that every row must meet. Returns an empty text or why it was refused.
    std::string addPredicate(const std::string& column, _IntfOper op, const std::string& value);

    void setSampleType(int type) { sampleType_ = type; }
    int sampleType() const { return sampleType_; }
    // Sampling interval of a standing request in seconds (at least 1).
    void setInterval(int seconds) { interval_ = seconds < 1 ? 1 : seconds; }
    int interval() const { return interval_; }

    int filterCount() const { return static_cast<int>(filters_.size()); }
    const std::vector<Predicate>& predicates() const { return predicates_; }

    // The next filter record (0), or non-zero when none is left.
    int nextFilter(WAP1_FILTERINFO** out);
    // Starts the filter records again from the first (the framework does this before each
    // sample).
    void rewindFilters() { cursor_ = 0; }

    // True for a column name the framework accepts: 1 to 64 of A-Z, 0-9, '_'.
    static bool validColumnName(const std::string& name);

  private:
    friend class ovt::Runtime;
    friend class gjovt;

    struct Stored {
        std::string column;
        std::string value;
        WAP1_FILTERINFO info;
    };

    std::deque<Stored> filters_;  // a deque keeps element addresses stable
    std::size_t cursor_ = 0;
    std::vector<Predicate> predicates_;
    int sampleType_ = 0;
    int interval_ = 60;
    // Set by the framework: where the request's rows go, and its number.
    std::shared_ptr<ovt::RowSink> sink_;
    unsigned long requestId_ = 0;
};

// Small helpers for the translator tests: attribute sets from a list of keys and values.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "CMAttribute.h"
#include "CMAttributeSet.h"

struct TestAttr {
    int key;                          // plain selector (application type 0)
    std::vector<std::string> values;  // none: an attribute without values
};

inline CMAttribute makeAttribute(const TestAttr& a) {
    CMAttribute attribute{CMAttributeKey(a.key)};
    for (const std::string& v : a.values) attribute.setValue(v.c_str());
    return attribute;
}

inline void fillSet(CMAttributeSet& set, const std::vector<TestAttr>& attrs) {
    for (const TestAttr& a : attrs) set.insert(new CMAttribute(makeAttribute(a)));
}

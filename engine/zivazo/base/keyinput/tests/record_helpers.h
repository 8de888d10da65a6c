#pragma once
// Helpers shared by the record library's tests: records made from lines,
// records compared without their padding, and a written file read back.

#include "keyinput/records.h"

#include "engine/testing/read_file.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace keyinput_test {

inline std::vector<zivazo::Record> records_of(std::initializer_list<std::string_view> lines) {
    std::vector<zivazo::Record> recs;
    for (auto line : lines) recs.push_back(zivazo::make_record(line));
    return recs;
}

// A record without its trailing blanks (leading blanks are layout and stay).
inline std::string right_trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

using engine::testing::read_file;

}  // namespace keyinput_test

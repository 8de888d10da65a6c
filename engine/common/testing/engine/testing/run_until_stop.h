#pragma once
// Test support: run a piece of engine work with OUTPUT_UNIT captured and
// report whether it ended in a RunStop, with what message and output.

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <sstream>
#include <string>
#include <vector>

namespace engine::testing {

struct Stopped {
    bool stopped = false;
    StopKind kind = StopKind::normal;
    std::string message;  // the stop's message
    std::string printed;  // everything written to OUTPUT_UNIT before it

    // The printed lines with their trailing blanks dropped.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(printed);
        for (std::string line; std::getline(in, line);)
            result.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        return result;
    }
};

template <class Work>
Stopped run_until_stop(Work&& work) {
    CapturedOutput out;
    Stopped result;
    try {
        work();
    } catch (const RunStop& stop) {
        result.stopped = true;
        result.kind = stop.kind();
        result.message = stop.message();
    }
    result.printed = out.str();
    return result;
}

}  // namespace engine::testing

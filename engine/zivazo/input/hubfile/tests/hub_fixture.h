#pragma once
// A small crystal for the HUBFILE tests (Fe on atom 1 with d states, O on
// atom 2 with p states), a temporary folder with a HUBFILE written by hand,
// and helpers that run the readers with the run output captured.

#include "hubfile/hub_state.h"
#include "hubfile/read_hub.h"
#include "hubfile/write_hub.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zivazo::hub::test {

class HubFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the lines as HUBFILE (one per line, LF).
    void write_hub(const std::vector<std::string>& lines);
    std::vector<std::string> read_file(const std::string& path) const;
    std::vector<std::string> hub_lines() const { return read_file(in.hubfile); }

    // HUB_READHUB with the output captured; fails the test on a stop.
    std::string read();
    // HUB_READHUB expected to stop: its message.
    std::string read_stops(std::string* printed = nullptr);

    std::filesystem::path dir;
    HubRunInputs in;
    HubState st;
};

// The start of a HUBFILE: format line and a ctrl section with the given items.
std::vector<std::string> hub_header(const std::vector<std::string>& ctrl_items);

// A corr section for a state label with extra item lines.
std::vector<std::string> corr_section(const std::string& cstate, const std::vector<std::string>& items = {});

// A number as text that reads back as the same double.
std::string exact_text(double v);

// A matrix block of moment l: for each sub-block a title and 2l+1 rows of
// the value f(sub-block, row, column).
template <class F>
std::vector<std::string> matrix_block(int l, int subblocks, F f) {
    std::vector<std::string> lines;
    for (int b = 0; b < subblocks; ++b) {
        lines.push_back("! title of sub-block " + std::to_string(b + 1));
        for (int i = 0; i < 2 * l + 1; ++i) {
            std::string row;
            for (int j = 0; j < 2 * l + 1; ++j) row += " " + exact_text(f(b, i, j));
            lines.push_back(row);
        }
    }
    return lines;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more);

}  // namespace zivazo::hub::test

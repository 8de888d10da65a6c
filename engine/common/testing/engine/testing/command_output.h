#pragma once
// Test support: run a shell command (an oracle script beside a test) and
// take what it printed, line by line as words, with its exit status.

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace engine::testing {

struct CommandOutput {
    int status = -1;                                       // the exit status, -1 when it could not be started
    std::string text;                                      // everything it printed
    // each line's first word and the numbers after it
    std::vector<std::pair<std::string, std::vector<double>>> rows;

    // the numbers of every line that starts with `key`, in order
    std::vector<std::vector<double>> rows_of(const std::string& key) const {
        std::vector<std::vector<double>> v;
        for (const auto& [k, numbers] : rows)
            if (k == key) v.push_back(numbers);
        return v;
    }
};

inline CommandOutput command_output(const std::string& command) {
    CommandOutput out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out.text += buffer;
    const int raw = ::pclose(pipe);
    out.status = raw == -1 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream lines(out.text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        std::vector<double> numbers;
        for (double x; words >> x;) numbers.push_back(x);
        out.rows.emplace_back(key, std::move(numbers));
    }
    return out;
}

}  // namespace engine::testing

#pragma once
// A step table whose every hook notes its name and arguments, for the tests
// of the passes built on the response pass (phonon, magnon).  The hooks
// both passes have are filled here; each test adds its pass's own.

#include <initializer_list>
#include <string>
#include <vector>

namespace lrt_kernel::pass_trace {

inline std::string str(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += " " + std::to_string(x);
    return s;
}

// Hooks that note "name a b", "name a b c" and "name a b c d e".
struct TraceHooks {
    std::vector<std::string>& t;
    auto p2(const char* n) const {
        return [&t = t, n](int a, int b) { t.push_back(n + str({a, b})); };
    }
    auto p3(const char* n) const {
        return [&t = t, n](int a, int b, int c) { t.push_back(n + str({a, b, c})); };
    }
    auto p5(const char* n) const {
        return [&t = t, n](int a, int b, int c, int d, int e) { t.push_back(n + str({a, b, c, d, e})); };
    }
};

// The names the two passes' tests give to the steps they call differently.
struct TraceNames {
    const char* coefficients;
    const char* interstitial;
    const char* accumulate;
};

template <class Steps>
Steps tracing_steps(std::vector<std::string>& t, const TraceNames& names) {
    Steps s;
    const TraceHooks h{t};
    s.clear_densities = h.p2("clear");
    s.allocate = [&t] { t.push_back("allocate"); };
    s.panel_parameters = [&t](int p) { t.push_back("panel" + str({p})); };
    s.read_potentials = h.p2("potentials");
    s.setup = h.p3("setup");
    s.coefficients = h.p3(names.coefficients);
    s.read_interstitial_potential = h.p2(names.interstitial);
    s.kernel = h.p5("kernel");
    s.accumulate_density = h.p3(names.accumulate);
    s.delete_records = h.p3("delete");
    s.delete_bloch_records = h.p3("bloch");
    s.close_panel_files = [&t](int p) { t.push_back("close" + str({p})); };
    s.symmetrise = [&t] { t.push_back("symmetrise"); };
    s.free = [&t] { t.push_back("free"); };
    s.close_constants = [&t](bool keep) { t.push_back(keep ? "keep constants" : "delete constants"); };
    return s;
}

}  // namespace lrt_kernel::pass_trace

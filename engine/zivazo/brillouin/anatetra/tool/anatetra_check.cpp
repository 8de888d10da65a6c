// anatetra_check <name>: runs one diagnostic of the analytic tetrahedron
// integrals and their term evaluators and writes its report to standard
// output (TET_ANATEST also writes the index lists of the sets that failed
// to anatest-failures.txt in the working directory).  A developer program;
// no run calls these routines.

#include "anatetra/cut_checks.h"
#include "anatetra/dilog.h"
#include "anatetra/log_triangle.h"
#include "anatetra/moment_table.h"
#include "anatetra/omega_moments.h"
#include "anatetra/term_checks.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>

int main(int argc, char** argv) {
    const std::map<std::string, std::function<void()>> checks{
        {"TET_CHECKP", [] { anatetra::TET_CHECKP(std::cout); }},
        {"TET_ANACHECK", [] { anatetra::TET_ANACHECK(std::cout); }},
        {"TET_ANATEST",
         [] {
             std::ofstream failures("anatest-failures.txt");
             anatetra::TET_ANATEST(std::cout, failures);
         }},
        {"TET_CHECKGRID", [] { anatetra::TET_CHECKGRID(std::cout); }},
        {"TET_DILOGTEST", [] { anatetra::TET_DILOGTEST(std::cin, std::cout); }},
        {"TET_MOMTABTEST", [] { anatetra::TET_MOMTABTEST(std::cin, std::cout); }},
        {"TET_WLOGTEST", [] { anatetra::TET_WLOGTEST(std::cout); }},
        {"TET_OMRESTEST", [] { anatetra::TET_OMRESTEST(std::cin, std::cout); }},
        {"TET_OMLOGTEST", [] { anatetra::TET_OMLOGTEST(std::cin, std::cout); }},
        {"TET_SERIESTEST", [] { anatetra::TET_SERIESTEST(std::cout); }},
        {"TET_LOGCUTTEST", [] { anatetra::TET_LOGCUTTEST(std::cout); }},
    };
    if (argc != 2 || checks.find(argv[1]) == checks.end()) {
        std::string names;
        for (const auto& [name, run] : checks) names += " " + name;
        std::fprintf(stderr, "usage: anatetra_check <name>, name one of%s\n", names.c_str());
        return 2;
    }
    checks.at(argv[1])();
    std::cout.flush();
    return std::cout ? 0 : 1;
}

#include "gutzwiller/kernels.h"

#include "engine/run_stop.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace gutzwiller {

void kernel_stop(std::initializer_list<std::string_view> lines) {
    for (const auto line : lines) engine::write_line(" " + std::string(line));
    std::cout.flush();
    // At once: no orderly stop and no dated line, but a failure status for
    // the scripts and the workbench.
    std::exit(1);
}

}  // namespace gutzwiller

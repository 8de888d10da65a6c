#include "engine/output_file.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"

#include <cerrno>

namespace engine {

void open_output_file(std::ofstream& file, const std::string& path, std::string_view routine) {
    if (file.is_open()) file.close();
    errno = 0;
    file.open(path, std::ios::out | std::ios::trunc);
    const int open_error = errno;
    if (!file) stop_in(routine, {"The output file OUTFILE " + path, "cannot be created" + system_reason(open_error)});
}

}  // namespace engine

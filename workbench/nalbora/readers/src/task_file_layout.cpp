#include "readers/task_file_layout.h"

#include <string>

namespace nalbora::readers {

bool older_engine_file(ResultFile& file) {
    file.rewind();
    std::string line;
    bool block = false;
    for (int n = 0; n < SCAN_LINES && file.next_line(line); ++n)
        if (normalised(line).find("<section=ctrl") != std::string::npos) {
            block = true;
            break;
        }
    bool newer = false;
    for (int n = 0; block && n < SCAN_LINES && file.next_line(line); ++n) {
        const std::string buffer = normalised(line);
        if (buffer.find("<section=") != std::string::npos) break;
        if (buffer.find("k-grid=") != std::string::npos || buffer.find("fatdata=") != std::string::npos) newer = true;
    }
    file.rewind();
    return block && !newer;
}

}  // namespace nalbora::readers

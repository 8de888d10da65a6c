/*
 * Tells the two task file layouts apart by scanning the control block for keys of the newer one,
 * then rewinds the file.
 */
#include "readers/task_file_layout.h"

#include <string>

namespace nalbora::readers {

bool older_engine_file(ResultFile& file) {
    std::string line;
    const bool block = enter_control_block(file);
    bool newer = false;
    for (int n = 0; block && n < SCAN_LINES && file.next_line(line); ++n) {
        const std::string buffer = normalised(line);
        if (buffer.find("<section=") != std::string::npos) break;
        if (buffer.find("k-grid=") != std::string::npos || buffer.find("fatdata=") != std::string::npos) newer = true;
    }
    file.rewind();
    // Without a control block the answer is false.
    return block && !newer;
}

}  // namespace nalbora::readers

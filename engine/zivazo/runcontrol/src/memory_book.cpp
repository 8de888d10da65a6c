/*
 * Keeps a table's current megabytes and their peak, which only an addition can raise.
 */
#include "runcontrol/memory_book.h"

#include <algorithm>
#include <string>

namespace zivazo {

void add_memory(EngineFileTable& table, std::string_view routine, double megabytes) {
    table.CUR_MEMORY += megabytes;
    if (table.CUR_MEMORY > table.MAX_MEMORY) {
        table.MAX_MEMORY = table.CUR_MEMORY;
        table.peak_routine = "<" + std::string(routine) + "> Subroutine";
    }
}

void release_memory(EngineFileTable& table, double megabytes) {
    // Releasing more than is held gives zero: 5 less 8 is 0, not -3.
    table.CUR_MEMORY = std::max(0.0, table.CUR_MEMORY - megabytes);
}

}  // namespace zivazo

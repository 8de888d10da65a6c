#pragma once
// The running total of memory held in large arrays, printed in every step
// line.  Allocating routines add what they allocate and take off what they
// free; the routine that first reaches a new peak is remembered as
// "<NAME> Subroutine".

#include "runcontrol/file_table.h"

#include <string_view>

namespace zivazo {

void add_memory(EngineFileTable& table, std::string_view routine, double megabytes);
void release_memory(EngineFileTable& table, double megabytes);

}  // namespace zivazo

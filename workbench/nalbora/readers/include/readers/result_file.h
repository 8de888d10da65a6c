// The band workbench's readers read their files in the workbenches' shared
// reading frame; these are its names inside the readers' namespace.
#pragma once

#include "wbshared/result_file.h"

namespace nalbora::readers {

using wbshared::checked_count;
using wbshared::ControlLine;
using wbshared::cut_word;
using wbshared::find_control_key;
using wbshared::folded;
using wbshared::normalised;
using wbshared::open_versioned;
using wbshared::read_fixed_fields;
using wbshared::ReadFault;
using wbshared::ResultFile;
using wbshared::SCAN_LINES;
using wbshared::scan_buffer;
using wbshared::SCAN_WIDTH;
using wbshared::seek_section;
using wbshared::seek_section_anywhere;
using wbshared::Statement;

}  // namespace nalbora::readers

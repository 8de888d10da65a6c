/*
 * Keeps one set of structure switches, built on first use, and hands it to the newer READSTR
 * together with file names taken from the run.
 */
#include "older_dialect/older_strfile.h"

#include "older_calls/older_calc.h"

namespace devuzu6 {

const zivazo::StructureDialect& older_structure_dialect() {
    static const zivazo::StructureDialect dialect = [] {
        zivazo::StructureDialect d;
        d.overwrite_flag = false;
        d.header_stop_names_file = true;
        d.system_letter_as_written = true;
        d.zone_falls_back = true;
        d.labels_in_columns_2_and_4 = true;
        d.calc_texts = older_calc_texts();
        return d;
    }();
    return dialect;
}

void READSTR(const zivazo::RunState& run, const zivazo::IniSettings& ini, zivazo::StructureRecord& str) {
    zivazo::StructureFiles files;
    files.project = run.project;
    files.INPINFO = run.INPINFO;
    files.str_prefix = run.files.STR_PREFIX;
    // natom and par are taken as they stand, so ini has to be filled by READINI before this call.
    zivazo::READSTR(files, {ini.natom, ini.par}, str, older_structure_dialect());
}

}  // namespace devuzu6

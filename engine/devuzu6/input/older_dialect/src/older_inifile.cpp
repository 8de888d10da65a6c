/*
 * Builds the dialect switches once, on first use, and passes them to the newer READINI, so the
 * older entry point adds no parsing of its own.
 */
#include "older_dialect/older_inifile.h"

#include "older_calls/older_calc.h"

namespace devuzu6 {

const zivazo::IniDialect& older_ini_dialect() {
    static const zivazo::IniDialect dialect = [] {
        zivazo::IniDialect d;
        d.fulpot_alone = true;
        d.overwrite_flag = false;
        d.header_stop_names_file = true;
        d.restart_mixing = false;
        d.lsco_scaling = false;
        d.axis_either_sign = true;
        d.field_direction_needs_field = true;
        d.ffts_extra_keys = false;
        d.gaussian_temperature_stops = true;
        d.update_skips_unknown_header = true;
        d.mesh_width = 3;
        d.calc_texts = older_calc_texts();
        return d;
    }();
    return dialect;
}

void READINI(zivazo::RunState& run, zivazo::IniSettings& ini) { zivazo::READINI(run, ini, older_ini_dialect()); }

// FTB is the one code that differs: 4 becomes 0, while 1 (ASA) and 2 (PLW) pass through unchanged.
int older_fulpot(const zivazo::IniSettings& ini) { return ini.method == 4 ? 0 : ini.method; }

}  // namespace devuzu6

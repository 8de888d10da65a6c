// The supra run's result files read back as task files: the input is the
// old copy whose control section the writer takes over, once under the
// frame's unit alone with the first letter compared (OMGFILE), once with a
// temperature grid's keys (FREFILE) and once as a spectral file's energy
// mesh over a small phonon band (ELIFILE).
#include "fuzz_support.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"
#include "runcontrol/file_table.h"
#include "supercond/result_frame.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<zivazo::OutputUnit> units = [] {
        zivazo::EngineFileTable t;
        zivazo::INIT_FILE_GROUPS(t);
        return t.output_units;
    }();
    const std::string path = fuzzing::write_input("case.res", data, size);
    fuzzing::run_reader([&] {
        int unit = 4;
        (void)supercond::take_over_controls(path, {"OMGFILE", true}, units, unit, {});
    });
    fuzzing::run_reader([&] {
        int unit = 2, ntmp = 100;
        double tmin = 0, tmax = 0;
        (void)supercond::take_over_controls(path, {"FREFILE"}, units, unit, [&](zivazo::Section& s) {
            zivazo::READ_CHAR(s, "ntmpfre", ntmp, zivazo::label40("! Temperature mesh for Free Energy"));
            zivazo::READ_CHAR(s, "tminfre", tmin, zivazo::label40("! Min.Temperature for Free Energy"));
            zivazo::READ_CHAR(s, "tmaxfre", tmax, zivazo::label40("! Max.Temperature  for Free Energy"));
        });
    });
    fuzzing::run_reader([&] {
        int unit = 4;
        const std::array<double, 6> omega{0.0, 0.01, 0.02, 0.015, 0.03, 0.04};
        (void)supercond::take_over_spectral_mesh(path, {"ELIFILE"}, units, unit, omega,
                                                 {"nenreli", "emineli", "emaxeli", "! Energy mesh for Eliashberg Function",
                                                  "! Min.Energy for ELI", "! Max.Energy for ELI"});
    });
    return 0;
}

/*
 * Reads the control section of the run's SUPFILE, checks it, and makes the q-mesh divisions handed
 * in the divisions of three meshes in the INI settings. Items go into a local settings struct
 * first; the caller's arguments change only near the end, after the checks. The records form an
 * image shared by the item readers and the closing rewrite. SUP_SETUP must call this after
 * READPNT, which fills the divisions, and before MAKETTR, whose input is built from the changed
 * INI settings.
 */
#include "supercond/supra_settings.h"

#include "engine/run_stop.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/control_codes.h"
#include "keyinput/settings_rewrites.h"

#include <cctype>
#include <filesystem>
#include <span>

namespace supercond {

void SUP_READSUP(const zivazo::RunState& run, const std::array<int, 3>& nqdiv, zivazo::IniSettings& ini,
                 int& kgrid_kind, SuperconductivitySettings& sup) {
    using zivazo::ItemMode;
    using zivazo::label40;
    const std::string code = "sup";
    if (!names_code(run.INPINFO, code)) engine::TERMINATE("<SUPFILE> identifier not found!");
    const std::string name = zivazo::file_name(run.project, code);
    if (!std::filesystem::exists(name)) engine::TERMINATE("<SUPFILE> not found!");
    const zivazo::InputFileScope scope(name);
    std::vector<zivazo::Record> image = zivazo::read_records(name);
    if (image.empty() || !zivazo::header_flag(image[0], "input=modern"))
        engine::TERMINATE("<SUPFILE> format not recognized!");
    // The rewrite at the end is the default; a header with overwrite=false turns it off.
    const bool write_back = !zivazo::header_flag(image[0], "overwrite=false");

    SuperconductivitySettings s;
    zivazo::Section sec = zivazo::open_section(image, "ctrl");
    if (sec.present()) zivazo::put_header_label(sec, "! CONTROL PARAMETERS:");
    zivazo::READ_CHAR(sec, "dos", s.dos, label40("! Density of States at Ef"), ItemMode::update);
    zivazo::READ_CHAR(sec, "vel(:)", std::span<double>(s.vel), label40("! Fermi Velocities"), ItemMode::update);
    // The test that follows is a negated comparison, so a NaN stops the run too. For example, -0.3
    // gives 1 - 1.14 = -0.14 and stops, while 0.1 gives 1.38 and passes.
    zivazo::READ_CHAR(sec, "mustar", s.mustar, label40("! Coulomb pseudopotential (mu*)"), ItemMode::update);
    // The Allen-Dynes prefactor f1 holds (lambda / (2.46 (1 + 3.8 mu*)))^(3/2):
    // it cannot be formed for 1 + 3.8 mu* <= 0.
    if (!(1.0 + 3.8 * s.mustar > 0.0))
        engine::stop_in("SUP_READSUP", {"SUPFILE " + name + ", <SECTION=CTRL>, mustar = " +
                                            zivazo::real_item_text(s.mustar) +
                                            ": the Allen-Dynes prefactor f1 needs 1 + 3.8 mu* above zero;",
                                        "give the Coulomb pseudopotential mu* (usually 0.1 to 0.15)."});
    zivazo::READ_CHAR(sec, "tcexp", s.tcexp, label40("! Experimental Tc (K)"), ItemMode::update);
    zivazo::READ_CHAR(sec, "wthres", s.wthres, label40("! Threshold Frequency for Lambda"), ItemMode::update);
    const auto& units = run.files.output_units;
    // The label of the fourth output unit is the starting text, with THz standing in when the
    // table has fewer than four units.
    std::string wunits = units.size() >= 4 ? zivazo::trimmed(units[3].label) : "THz";
    // The text is brought to exactly the width of 10 that the read below is given.
    wunits.resize(10, ' ');
    zivazo::READ_CHAR(sec, "wunits", wunits, 10, label40("! Output Units: eV,K,rsm,THz"), ItemMode::update);
    const std::string folded = zivazo::lower_without_blanks(wunits);
    // Zero means no match, since units are numbered from 1. An empty text skips the loop and so
    // ends in the stop below; where labels share a first letter, the earlier one wins.
    s.wunits = 0;
    // Only the first letter counts: "electronvolt" is eV, "kelvin" K.
    for (std::size_t u = 0; u < units.size() && !folded.empty(); ++u)
        if (std::tolower(static_cast<unsigned char>(units[u].label[0])) == folded[0]) {
            s.wunits = static_cast<int>(u) + 1;
            break;
        }
    if (s.wunits == 0) engine::TERMINATE("<SUPFILE> Wunits not recognized");
    zivazo::READ_ERRR(sec, "CTRL");

    // The run's k-mesh is the q-mesh: it needs a division along every axis.
    if (nqdiv[0] < 1 || nqdiv[1] < 1 || nqdiv[2] < 1)
        engine::stop_in("SUP_READSUP", {"PNTFILE " + zivazo::file_name(run.project, "pnt") + ": nqdiv(:) = " +
                                            std::to_string(nqdiv[0]) + " " + std::to_string(nqdiv[1]) + " " +
                                            std::to_string(nqdiv[2]) + ";",
                                        "the supra run takes its k-mesh from the q-mesh, which needs at least 1 "
                                        "division along every axis."});
    // Kind 0 switches on the count checks of the later readers: read_phonon_files stops if there
    // are more coarse points than k-points, read_coupling_files if the two counts differ.
    kgrid_kind = 0;
    ini.ndiv = nqdiv;
    ini.weight_mesh = nqdiv;
    ini.semicore_mesh = nqdiv;
    // The density of states and velocities set here last only until read_coupling_files, which
    // replaces them with those of the last EPIFILE.
    sup = s;
    if (write_back) zivazo::REWRITE_SETTINGS(name, image);
}

}  // namespace supercond

#include "supercond/file_plan.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "hubfile/hub_state.h"
#include "hubfile/read_hub.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/control_codes.h"
#include "supercond/linear_response_settings.h"
#include "engine/output_file.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

namespace supercond {

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void refuse_existing(const std::string& kind, const std::string& name) {
    engine::stop_in("STORAGE", {kind + " " + name + " is there from an earlier run."},
                    "<STORAGE>:: " + kind + " EXIST, DELETE IT !");
}

std::string base_of(const std::string& name) { return name.substr(0, name.find(' ')); }

std::string name_piece(const std::string& label) {
    std::string s = label;
    s.resize(10, ' ');
    const std::size_t blank = s.find(' ');
    return s.substr(0, blank == std::string::npos ? 10 : std::max<std::size_t>(blank, 1));
}

std::string two_digits(int n) { return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

void check_mesh_multiples(zivazo::IniSettings& ini) {
    ini.semicore_mesh = ini.ndiv;
    for (std::size_t i = 0; i < 3; ++i) {
        const double d = ini.ndiv[i], w = ini.weight_mesh[i];
        if (d == 0.0 || std::abs(std::fmod(w, d)) > 1e-10)
            engine::stop_in("STORAGE",
                            {"INIFILE ndiw(:) = " + engine::mesh_text(ini.weight_mesh) +
                                 " is not a multiple of ndiv(:) = " + engine::mesh_text(ini.ndiv) +
                                 ": the weight mesh would leave part of the zone out.",
                             "Correct ndiw(:) or ndiv(:) in INIFILE."},
                            " Incommensurate k-point grids");
    }
}

CheckedFile check_hub_file(const zivazo::RunState& run, bool rational_response) {
    CheckedFile f{zivazo::without_blanks(zivazo::file_name(run.project, "hub")), names_code(run.INPINFO, "hub") ? 2 : 0};
    if (f.flag == 2 && !file_exists(f.name))
        engine::stop_in("STORAGE", {"Hubbard corrections HUBFILE " + f.name, "should exist for this mode."});
    if (f.flag == 2) refuse_dmft_scheme(f.name, rational_response);
    return f;
}

// The response pass (its weights, its band pass and the first-order
// densities) works on the band states of the ground state's pass, without
// the self-energy of a DMFT scheme.  At the chemical potential of the
// lattice Green function those states do not hold the crystal's electrons
// (copper under ima-dmft with f0 = 0.3 Ry: 9.82 of 11), and the phonon run
// converges to an acoustic mode of 1.42 THz at Gamma, where translation
// alone makes it zero.  A response that converges to that is worse than
// none: every response set-up stops on a DMFT scheme of HUBFILE (but the
// one road below), and says for each scheme what its response lacks.
//
// - ima-dmft and rea-dmft: the self-energy lives on the frequency mesh
//   only, and no response of it is made: nothing gives those schemes a
//   band state to respond.
// - rat-dmft: the response takes the correlated shells through the static
//   self-energy Sigma(0) - Vdc, in the response's sphere records (HUBPAR),
//   and the band pass of the response run with its Fermi level must carry
//   the same static self-energy.  The phonon and magnon runs do (their
//   set-ups bind them, rational_response).  The band mode's lrtscf does
//   not: its band loop is the ground state's DMFT loop, whose band pass
//   holds no self-energy (the DMFT step adds it), and a static pass in
//   its place would make another ground state than the scheme's.
// - guz-dmft: the quasiparticle bands of the Gutzwiller scheme are not the
//   states of the response's band pass, and their parameters have no
//   response.
void refuse_dmft_scheme(const std::string& hubfile, bool rational_response) {
    using namespace zivazo::hub;
    const int scheme = GET_HUBSCHEME(hubfile);
    if (scheme < SCHEME_IMA || (scheme == SCHEME_RAT && rational_response)) return;
    const std::string head = "HUBFILE " + hubfile + ", key scheme = " + scheme_word(scheme) + ":";
    const std::string_view what = "Run the response without HUBFILE in INPINFO, or with scheme = lda, lda+c or lda+u.";
    if (scheme == SCHEME_RAT)
        engine::stop_in("STORAGE", {head, "the response of the rational scheme takes the correlated shells through their static",
                                    "self-energy Sigma(0) - Vdc, which the band states and the Fermi level of the response's",
                                    "band pass must carry as well; the phonon and magnon runs' passes do. This run's band",
                                    "loop is the ground state's DMFT loop, whose band pass holds no self-energy (the DMFT",
                                    "step adds it to the window bands), and a static pass in its place would converge to",
                                    "another ground state than the scheme's, so the response step stops here.",
                                    "Run the rat-dmft ground state without LRTFILE in INPINFO (the plain mixing).", what});
    if (scheme == SCHEME_GUZ)
        engine::stop_in("STORAGE", {head, "the response pass takes the band states of the ground state's pass, not the Gutzwiller",
                                    "scheme's quasiparticle bands, and no response of the quasiparticle parameters is made:",
                                    "the response would converge to a wrong state, so it stops here.", what});
    engine::stop_in("STORAGE", {head, "the response pass takes the band states without the self-energy of a DMFT scheme,",
                                "which at the scheme's chemical potential do not hold the crystal's electrons",
                                "(copper under ima-dmft: 9.82 of 11, and an acoustic mode of 1.42 THz at Gamma,",
                                "where it is zero): the response would converge to a wrong state, so it stops here.",
                                "No response is made of a self-energy given on the frequency mesh.", what});
}

void refuse_rational_spinors(const CheckedFile& hub, const zivazo::IniSettings& ini, const std::string& response) {
    if (hub.flag != 2 || ini.norbs != 2 || zivazo::hub::GET_HUBSCHEME(hub.name) != zivazo::hub::SCHEME_RAT) return;
    engine::stop_in("STORAGE", {"INIFILE norbs = 2 with HUBFILE " + hub.name + ", key scheme = rat-dmft:",
                                "the " + response + " response takes the static self-energy of the correlated shells into the",
                                "spin-diagonal sphere records only; with spin-orbit orbitals the records that couple",
                                "the two spins would lack it, so the response stops here.",
                                "Run the rat-dmft " + response + "s with norbs = 1."});
}

void check_enr_file(const zivazo::RunState& run, const zivazo::IniSettings& ini, const LinearResponseSettings& lrt) {
    if (lrt.enr_source == 0 && ini.ndiv[0] != ini.weight_mesh[0])
        engine::write_line("<STORAGE>:: ENRFILE DOES NOT EXIST, SLOW MODE!!!");
    if (lrt.enr_source == 2 && lrt.enrfile.starts_with("auto") && !file_exists(zivazo::file_name(run.project, "enr")))
        engine::TERMINATE("<STORAGE>:: ENRFILE SHOULD EXIST");
}

CheckedFile check_con_file(const zivazo::RunState& run) {
    CheckedFile f{zivazo::without_blanks(zivazo::file_name(run.project, "con")), 2};
    if (!file_exists(f.name)) {
        engine::write_line("<STORAGE>:: CONFILE DOES NOT EXIST, WILL BE MADE");
        f.flag = 1;
    }
    return f;
}

void open_listing(zivazo::RunState& run, const std::string& name) {
    if (name.empty()) {
        run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
        return;
    }
    engine::delete_earlier_file(name, "STORAGE", 0);
    engine::open_output_file(run.outfile, name, "STORAGE");
    run.outfile_path = name;
    run.keep_outfile = true;
    run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
}

}  // namespace supercond

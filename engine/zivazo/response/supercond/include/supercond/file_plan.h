#pragma once
// The file-plan steps that the storage checks of the response modes
// (supra, phonons, magnons) share: existence tests, deletion of the files a
// run would otherwise take over by mistake, the input-file checks of HUBFILE,
// ENRFILE and CONFILE, the k-mesh rule, the name pieces and the output file.

#include <string>

namespace zivazo {
struct RunState;
struct IniSettings;
}  // namespace zivazo

namespace supercond {

struct LinearResponseSettings;

bool file_exists(const std::string& path);

// A file the mode must make anew is there from an earlier run: the stop
// names it, then says "<STORAGE>:: KIND EXIST, DELETE IT !".
[[noreturn]] void refuse_existing(const std::string& kind, const std::string& name);

// The text before its first blank (a name's base).
std::string base_of(const std::string& name);
// A label as a name piece: up to its first blank, one blank when it begins
// with one, all of it (ten characters at most) when it holds none.
std::string name_piece(const std::string& label);
std::string two_digits(int n);

// ndic := ndiv, and every ndiw(i) a multiple of ndiv(i).
void check_mesh_multiples(zivazo::IniSettings& ini);

struct CheckedFile {
    std::string name;
    int flag = 0;
};
// HUBFILE: flag 2 when INPINFO names it, and then it must exist and name
// no DMFT scheme (refuse_dmft_scheme) but rat-dmft in a run whose response
// takes its static self-energy (rational_response).
CheckedFile check_hub_file(const zivazo::RunState& run, bool rational_response = false);
// Stops the response run at its storage check, naming the file, its
// scheme and what the scheme's response lacks, when HUBFILE names a DMFT
// scheme (ima, rat, rea, guz); rat-dmft passes with rational_response.
void refuse_dmft_scheme(const std::string& hubfile, bool rational_response = false);
// The phonon and magnon responses take rat-dmft's static self-energy into
// the spin-diagonal sphere records only: stops such a run with spin-orbit
// orbitals (INIFILE norbs = 2), naming the run's response ("phonon",
// "magnon").
void refuse_rational_spinors(const CheckedFile& hub, const zivazo::IniSettings& ini, const std::string& response);
// ENRFILE, by the source flag of LRTFILE: a note for a slow mode, or the
// project's file must exist when the name begins with "auto".
void check_enr_file(const zivazo::RunState& run, const zivazo::IniSettings& ini, const LinearResponseSettings& lrt);
// CONFILE: flag 1 (will be made, with a note) or 2 (present).
CheckedFile check_con_file(const zivazo::RunState& run);

// Makes `name` the run's new listing file (an old one deleted first) and the
// print unit; `name` empty: the listing stays on standard output.
void open_listing(zivazo::RunState& run, const std::string& name);

}  // namespace supercond

#pragma once
// The engine input files of a set-up: INIFILE, STRFILE, HUBFILE, HOPFILE
// and PNTFILE, written from the set-up's controls and read back into them,
// and the element defaults of the atomic-data directory.
//
// Writers build the whole file first and replace the old one only when
// nothing failed; a failed write leaves the previous file untouched.
// Readers change the model they are given as they go; callers that must keep
// the set-up unchanged on a failure read into a copy.

#include "setup/file_result.h"
#include "setup/setup_model.h"

#include <filesystem>
#include <string>

namespace nalbora::setup {

using std::filesystem::path;

// INIFILE.  trace chooses "TRACE=TRUE"; sphere_query writes " Smts = ?".
FileResult WriteIniFile(const SetupModel& setup, const path& file, bool trace = false, bool sphere_query = false);
// atomic_dir: the atomic-data directory holding the "lmt." files.
FileResult ReadIniFile(SetupModel& setup, const path& file, const path& atomic_dir);

// The element defaults of "lmt." + element symbol into atom editor fields.
FileResult ReadSortDataFile(int z, ItemEditor& atom, const path& atomic_dir);

FileResult WriteStrFile(const SetupModel& setup, const path& file);
FileResult ReadStrFile(SetupModel& setup, const path& file);

// task: 2 for the harmonics conversion, anything else for a plain run.
FileResult WriteHubFile(const SetupModel& setup, const path& file, int task = 5);
FileResult ReadHubFile(SetupModel& setup, const path& file);

// task: 3 for the harmonics button of the hoppings bar.
FileResult WriteHopFile(const SetupModel& setup, const path& file, int task = 5);
FileResult ReadHopFile(SetupModel& setup, const path& file);

FileResult WritePntFile(const SetupModel& setup, const path& file);
FileResult ReadPntFile(SetupModel& setup, const path& file);
// Why a PNTFILE cannot be the band window's q-point table, in one message
// naming the file: it lacks the <FILE=PNTFILE> line the table's reader
// needs (the response runs' q-point meshes, nqdiv(:), are written so).
// Empty when the file is missing or can be read.
std::string PntFileProblem(const path& file);

// Atom field numbers used by the writers, readers and pages.
namespace atom_field {
inline constexpr int label_copy = 1, charge = 2, position = 3, sort = 4, sphere = 5, options = 6;
inline constexpr int scalar_rel = 7, mag_default = 8, split = 9, axmag = 10, ispl = 11;
inline constexpr int ext_default = 12, bext = 13, axext = 14;
inline constexpr int val_default = 16, zval = 17, mqn = 18, bas = 19, mnu = 20, enu = 21, dnu = 22;
inline constexpr int sem_default = 23, zsem = 24, semi_list = 25;
inline constexpr int core_default = 26, zcor = 27, core_list = 28;
inline constexpr int dirac = 29, lmaxv = 30, lmaxb = 31, lsco = 32;
}  // namespace atom_field

}  // namespace nalbora::setup

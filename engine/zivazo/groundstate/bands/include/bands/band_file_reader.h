#pragma once
// Band energies stored in files of the fat-band layout (control part, data
// part with header, names, labels, shell tables and one record group per
// k-point), read into the tables of the mesh for weights instead of being
// computed: the stored band pass (ENRFILE), the quasiparticle bands
// (QUPFILE) and the poles of the lattice Green function (POLFILE, whose
// data part holds one block of k-point records per frequency).

#include <array>
#include <complex>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bands {

// What a stored-band file is read for and checked against.
struct BandFileRun {
    std::string routine = "BND_GETENR";  // names every message
    std::string label = "ENRFILE";       // the file's name in the messages
    std::string value = "none";          // the task's value, blanks removed
    std::string project;                 // the run's project string
    std::string identifier = "enr";      // the file-table entry of "auto"
    std::filesystem::path folder = ".";  // where relative names are looked up
    int natom = 0;
    int nsort = 0;
    int nspin = 1;
    int norbs = 1;
    std::vector<int> is;       // sort of each atom, from 1
    std::vector<int> lmaxb;    // per sort
    std::vector<int> natsort;  // per sort
    int nkapp1 = 1;
    int nband = 0;             // bands per spin the file must hold
    std::vector<std::array<double, 3>> kptw;  // the mesh for weights
};

// One k-point record as read: the point of the mesh (from 1), the
// frequency index the pole blocks give it (-1 without them) and the values
// after the k-vector: the energies of band b and spin s at (b - 1) + nband
// (s - 1); pole files then hold the moduli of the imaginary parts in the
// same order.
struct BandRecord {
    int point = 0;
    int frequency = -1;
    std::span<const double> values;
};

// The file layout: without pole blocks every k-point has one record; with
// them the header ends with the last frequency index NW and the data part
// holds, for each of the frequencies 0..NW, one complex frequency and then
// one record per k-point.  `frequency` gives the index of a frequency on
// the run's grid, or -1 when it is not there.
struct BandFileLayout {
    bool poles = false;
    std::function<int(std::complex<double>)> frequency;
};

// The names a task's value stands for ("auto", "NthruMextn:ext", or one
// name).
std::vector<std::string> band_file_list(const BandFileRun& run);

// Reads every file of the list and hands each record to `store`; stops the
// run unless every point of the mesh for weights was read once.
void read_band_files(const BandFileRun& run, const BandFileLayout& layout,
                     const std::function<void(const BandRecord&)>& store);

}  // namespace bands

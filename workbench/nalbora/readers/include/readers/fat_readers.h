// Readers of the head of the fat-band file and of its energy range.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "readers/result_file.h"

namespace nalbora::readers {

// What the k-point records carry after the energies: 0 nothing, 1 orbital
// blocks, 2 one weight per atom (the control key "fatdata=").
int fat_mode(ResultFile& file);

// On a cube k-grid ("k-grid=cube" in the control block) the engine writes a
// block for every point of the full mesh, ends included: the product of
// nDiv(i) + 1 over the axes, while the head counts only the irreducible
// k-points.  Returns that product, or -1 for any other k-grid.  Leaves the
// file rewound; a cube without readable divisions is refused.
int fat_cube_blocks(ResultFile& file);

struct FatHead {
    int natom = 0, nsort = 0, nspin = 0, nspc = 0;
    std::vector<int> sort_of_atom, lmax_of_sort;
    int nbnd = 0, ndir = 0, ndiv = 0;
    int nkp = 0;  // k-point blocks of the data part (the mesh points of a cube)
    double efermi = 0;
    std::vector<std::string> sort_labels;
    std::vector<char> corner_letters;  // ndir + 1
    std::vector<std::vector<int>> flags, indices;
    // The older engine's layout (task_file_layout.h): energies spin fastest,
    // one orbital record per spinor component.
    bool older = false;

    // Energy e (from 0) of a k-point's record: its spin and band (from 0).
    int spin_of_energy(int e) const { return older ? e % nspin : e / nbnd; }
    int band_of_energy(int e) const { return older ? e / nspin : e % nbnd; }
    // Orbital records per channel and k-point, and the spin pair
    // (row + 2 column, from 0) that record r holds.
    int orbital_records() const { return older ? nspc : nspc * nspc; }
    int pair_of_record(int r) const { return older ? r * (nspc + 1) : r; }
};

// Statements 1 to 7 of the data section (the file is placed at its data).
// `cube_blocks` from fat_cube_blocks replaces the head's k-point count when
// it is not negative.
FatHead read_fat_head(ResultFile& file, int cube_blocks);
// The head of a fat-band file read from its start: the layout and the
// cube's block count looked up, the file placed at its data and the head
// read.
FatHead open_fat_head(ResultFile& file);

// VIZ_FATINFO: counts, corners of the path (ndir + 1), the lowest and
// highest band energy over all k-points (1e15 and -1e15 without k-points)
// and the Fermi energy, in Rydberg.  error = 1 on a bad file, the outputs
// then as the caller set them.
void VIZ_FATINFO(int& natom, int& nsort, int& nspin, int& nspc, int& nkp, int& npts, double& emin, double& emax,
                 double& efermi, int& error, const std::string& path, std::string* why = nullptr);

// VIZ_FATDATA: orbital flags and indices for moments 0 to lmax of every
// atom, atom labels (10 characters each) and the corner letters of the path.
void VIZ_FATDATA(std::span<int> flags, std::span<int> indices, int lmax, int& natom, int& npts,
                 std::span<char> labels, std::span<char> letters, int& error, const std::string& path,
                 std::string* why = nullptr);

}  // namespace nalbora::readers

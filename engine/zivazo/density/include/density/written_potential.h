#pragma once
// POTFILES with a memory of the last write: the potential read straight
// back after it was written comes from memory while the file is unchanged.

#include "density/data_files.h"

namespace density {

// The potential as a run last wrote it to its potential file, with the
// identity the file had then (device, inode, size, modification and change
// times).  A run that reads the file straight back (the Energy step) takes
// its values from here while the file is unchanged.  Every value goes to the file with
// enough digits to read back exactly and a negative zero reads back as zero,
// so the values are kept that way: they are the file's to the bit.
struct WrittenPotential {
    struct Identity {
        unsigned long long dev = 0, ino = 0;
        long long size = 0, mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    bool kept = false;
    Identity file;
    PotentialArrays values;
    int reuses = 0;  // reads served from here
};

// POTFILES (run, 'W', 'D', p), keeping the values written in w.
void write_potential_kept(const DataFileRun& run, PotentialArrays& p, WrittenPotential& w);
// POTFILES (run, 'R', 'A', p): the values kept in w when the file is the one
// written last, else the file.
void read_potential_kept(const DataFileRun& run, PotentialArrays& p, WrittenPotential& w);

}  // namespace density

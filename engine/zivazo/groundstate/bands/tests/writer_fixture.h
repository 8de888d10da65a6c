#pragma once
// A small crystal for the task-writer tests: two atoms of two sorts (the
// second without basis orbitals), a few k-points of known energies, and a
// reader of free-form records for reading the written files back.

#include "bands/task_output.h"

#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bands::testing {

inline std::vector<std::string> file_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Reads values of free-form records line by line from a position.
struct RecordReader {
    const std::vector<std::string>& lines;
    std::size_t pos;

    // The next n values of one record (the record starts on a new line).
    template <class T>
    std::vector<T> take(std::size_t n) {
        std::vector<T> values;
        while (values.size() < n) {
            EXPECT_LT(pos, lines.size()) << "record runs past the end of the file";
            if (pos >= lines.size()) break;
            kernels::ListDirectedReader r(lines[pos++]);
            T v{};
            for (;;) {
                kernels::ListStatus st;
                if constexpr (std::is_same_v<T, int>) st = r.next_int(v);
                else if constexpr (std::is_same_v<T, double>) st = r.next_double(v);
                else st = r.next_complex(v);
                if (st != kernels::ListStatus::ok) break;
                values.push_back(v);
            }
        }
        EXPECT_EQ(values.size(), n) << "record length at line " << pos;
        return values;
    }
    std::string line() { return lines.at(pos++); }
};

// Three bands; band b of spin s at k-point ik lies at
// -1 + 0.5 (b - 1) + 0.01 s + 0.001 ik: with E_F = 0 and the window
// -0.7 .. 0.2 band 1 is filled and bands 2 and 3 are window bands.
struct SmallCrystal {
    WriterStructure s;
    WriterKPoints k;
    std::vector<double> energies;
    BandTable ebnd;
    bandmode::BandTaskSettings task;

    static double energy(int b, int sp, int ik) { return -1.0 + 0.5 * (b - 1) + 0.01 * sp + 0.001 * ik; }

    explicit SmallCrystal(int nspin = 2, int norbs = 1, int nk = 3, int nband = 3) {
        s.natom = 2;
        s.nsort = 2;
        s.nspin = nspin;
        s.norbs = norbs;
        s.is = {1, 2};
        s.lmaxb = {1, -1};
        s.natsort = {1, 1};
        s.nkapp1 = 2;
        s.sortname = {"Cu", "E"};
        const BasisChannel channels[] = {{0, 1, 1, 3}, {1, 1, 1, 2}, {1, 1, 2, 3}};
        basis_l_lists(s, channels);
        for (int ik = 1; ik <= nk; ++ik) k.kpt.push_back({0.1 * ik, 0.0, -0.5});
        k.mesh.div = {1, 1, 0};
        k.mesh.map = {1, 2, 3, 1};
        k.mesh.points = nk;
        k.ndiw = {2, 2, 0};
        energies.resize(static_cast<std::size_t>(nband * nspin * nk));
        for (int ik = 1; ik <= nk; ++ik)
            for (int b = 1; b <= nband; ++b)
                for (int sp = 1; sp <= nspin; ++sp)
                    energies[static_cast<std::size_t>((b - 1) * nspin + sp - 1 + nband * nspin * (ik - 1))] =
                        energy(b, sp, ik);
        ebnd = BandTable{energies, nband * nspin, nband, nspin, norbs, nk};
        task.winbot = 0.7;
        task.wintop = 0.2;
    }
};

// A fat record source whose values name their position.
struct CountingFat : FatRecords {
    void read_orbital(int ik, std::span<cplx> rec) const override {
        for (std::size_t i = 0; i < rec.size(); ++i) rec[i] = {static_cast<double>(i + 1), static_cast<double>(ik)};
    }
    void read_atom(int ik, std::span<double> rec) const override {
        for (std::size_t i = 0; i < rec.size(); ++i) rec[i] = 1000.0 * ik + static_cast<double>(i + 1);
    }
};

}  // namespace bands::testing

#pragma once
// HOPFILE output: the orbital-pair record of a hopping line, the hopp section
// in the output representation, and the writer.

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "settings/hop_model.h"

namespace zivazo {

using cplx = std::complex<double>;

struct WriorbContext {
    int natom = 0;
    std::vector<int> sort_of_atom;         // from 1
    std::vector<std::string> sort_names;   // 10 characters
    const lattice::ClusterTables* clusters = nullptr;
    double btoa = 1.0, ctoa = 1.0;
    // Numbers at full precision (exact_real_text), for the files a later
    // run reads; otherwise the 8-character texts of the listings.
    bool exact = false;
};

// The text of a real number to fifteen significant digits: fixed with five
// decimals or as many more as they take (exponent form where fixed cannot
// hold them), a blank in front of a number that is not negative; 0 below
// 1e-14 in magnitude (the rounding of the representation changes).
// `digits` significant digits in place of fifteen.
std::string exact_real_text(double x, int digits = 15);

// An exact hopping record, `build`(digits) with its numbers to `digits`
// significant digits: with fifteen when it fits a record of the input files
// (150 characters with the leading blank the writers put in front), else
// with its runs of blanks squeezed to one (the hopp readers remove blanks),
// else with one digit fewer at a time, down to nine (a complex line of
// small elements of the hpp file); one that does not fit then stops the run
// naming it.
std::string fit_hopping_record(const std::function<std::string(int digits)>& build);

// WRIORB: the record naming a matrix element by its two orbitals and the
// connection vector, followed by the values; cut at its length (an exact
// record through fit_hopping_record).
std::string WRIORB(const WriorbContext& c, int harmonics, int format, std::span<const cplx> values, int sign_switch, int atom1,
                   int spin1, int mq1, int l1, int m1, int atom2, int spin2, int mq2, int l2, int m2, int ienv);

// A spin-doubled block between the shells l1 (rows) and l2 (columns): row
// (m1 + l1) + (2 l1 + 1)(s1 - 1), stored by columns.
struct SpinBlock {
    int l1 = 0, l2 = 0;
    std::vector<cplx> v;
    SpinBlock(int a, int b) : l1(a), l2(b), v(static_cast<std::size_t>(4 * (2 * a + 1) * (2 * b + 1)), 0.0) {}
    int rows() const { return 2 * (2 * l1 + 1); }
    cplx& operator()(int s1, int m1, int s2, int m2) {
        return v[static_cast<std::size_t>((m1 + l1) + (2 * l1 + 1) * (s1 - 1) + rows() * ((m2 + l2) + (2 * l2 + 1) * (s2 - 1)))];
    }
};

SpinBlock gather_block(const hopping::HoppingArrays& h, const std::vector<cplx>& arr, int l1, int l2, int atom, int ienv, bool with_aux);
// The l-rotation (l-blocked set) and spinor rotation of a shell's input or output system.
void shell_frames(const HopModel& m, int l, int atom, bool output, std::vector<cplx>& rotl, std::array<cplx, 4>& usp);

// HOP_TRANSHOP: the hopp section lines of the listed hoppings (none when nhop is 0).
std::vector<std::string> HOP_TRANSHOP(const HopModel& m, const WriorbContext& c);

// HOP_DUMPHOP: every matrix element between the basis orbitals of every atom
// and of its cluster, with the count in front.
std::vector<std::string> HOP_DUMPHOP(const HopModel& m, const IniSettings& ini, const WriorbContext& c);

// HOP_WRITEHOP: rewrites `target` (atomically) from the HOPFILE `source` on
// disk in the output representation: HOPFILE itself, or the hpp file (with
// `dump`, every element through HOP_DUMPHOP).
void HOP_WRITEHOP(const HopModel& m, const IniSettings& ini, const WriorbContext& c, const std::string& source, const std::string& target,
                  bool dump = false);

}  // namespace zivazo

/*
 * Reads and writes the imp.data block of one run in the record layouts of the different dialects.
 * Both readers take the run record, the dimensions, the level records and, when the stored NCNF is
 * positive, a heading and the configuration list; dimensions or labels that disagree with the
 * current shell end the program through engine::TERMINATE. The two writers emit their records in
 * that same order, so a layout change has to be made on both sides. In memory a probability
 * belongs to a single state, while the file holds it multiplied by the number of degenerate
 * states.
 */
#include "impsolvers/impurity_records.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <cmath>

namespace impsolvers {

namespace {

// Shorter records are padded with blanks to this width; longer ones pass through uncut.
constexpr std::size_t kRecordWidth = 150;

[[noreturn]] void not_enough() { engine::TERMINATE("Error reading imp.data: Not enough data."); }

std::string record(std::string text) {
    if (text.size() < kRecordWidth) text.resize(kRecordWidth, ' ');
    return text;
}

std::string i3(long long v) { return fit_I(v, 3); }

// The table is stored with k running fastest and n + 1 entries per m, so for n = 4 the value for m
// = 4, k = 2 sits at 2 + 5 * 4 = 22.
double choose(const std::vector<double>& b, int n, int m, int k) {  // m over k, table of order n
    return b[static_cast<std::size_t>(k) + static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(m)];
}

// The order of v is NDEG, NREP, NCNF, NCNF0. A stored NCNF of 0 is accepted and means that no
// configuration list follows. NCNF0 must be 1, or for a crf block may also equal ncnf0; the
// hubbard1 dialect ignores a mismatch there when NCNF is 0.
void check_dimensions(const std::vector<int>& v, int ndeg, int nrep, int ncnf, int ncnf0, bool crf, Dialect d) {
    if (v[0] != ndeg) engine::TERMINATE("Error reading imp.data: NDEG");
    if (v[1] != nrep) engine::TERMINATE("Error reading imp.data: NREP");
    if (v[2] != ncnf && v[2] != 0) engine::TERMINATE("Error reading imp.data: NCNF");
    const bool cnf0_ok = crf ? (v[3] == ncnf0 || v[3] == 1) : v[3] == 1;
    if (!cnf0_ok && (d != Dialect::hubbard1 || v[2] != 0)) engine::TERMINATE("Error reading imp.data:NCNF0");
}

// The older dialects' run record carries kOcc and kAtm.
bool older_run(Dialect d) { return d == Dialect::older_hubbard1 || d == Dialect::older_rational; }

// The run record: iRun and kFix, and in the older dialects kOcc and kAtm.
void read_run_record(RecordReader& in, int irun, Dialect d, bool with_kmode, int& kfix, int& kmode, int& kocc,
                     int& katm) {
    std::vector<int> ints(older_run(d) ? 4 : 2);
    std::vector<double> reals;
    // kMode is optional: if the record lacks it, ints keeps two entries and kmode retains the
    // value the caller had put there.
    in.next(ints, reals, with_kmode && !older_run(d) ? 1 : 0);
    if (ints[0] != irun) engine::TERMINATE("Error reading imp.data: IRUN");
    kfix = ints[1];
    if (older_run(d)) {
        kocc = ints[2];
        katm = ints[3];
    } else if (ints.size() > 2) {
        kmode = ints[2];
    }
}

std::string run_record(int irun, Dialect d, int kfix, int kocc, int katm, int kmode) {
    if (older_run(d))
        return record(" " + i3(irun) + " " + i3(kfix) + " " + i3(kocc) + " " + i3(katm) + " ! iRun,kFix,kOcc,kAtm");
    if (kmode >= 0) return record(" " + i3(irun) + " " + i3(kfix) + " " + i3(kmode) + " ! iRun,kFix,kMode");
    return record(" " + i3(irun) + " " + i3(kfix) + " ! iRun,kFix");
}

}  // namespace

// The sizes of ints and reals on entry say how many values the record must supply, so callers
// resize both before each call. Up to `optional` further integers are appended to ints, which
// therefore may come back longer.
void RecordReader::next(std::vector<int>& ints, std::vector<double>& reals, int optional) {
    // read_ counts the records consumed, so the current one has index read_ - 1.
    if (++read_ > count_) not_enough();
    const std::string& line = lines_[static_cast<std::size_t>(read_ - 1)];
    kernels::ListDirectedReader r(line);
    for (auto& v : ints)
        if (r.next_int(v) != kernels::ListStatus::ok) not_enough();
    for (auto& v : reals)
        if (r.next_double(v) != kernels::ListStatus::ok) not_enough();
    for (int k = 0; k < optional; ++k) {
        int v = 0;
        // Running out of integers here is no error; the trailing comment of a record also ends the
        // optional part this way.
        if (r.next_int(v) != kernels::ListStatus::ok) break;
        ints.push_back(v);
    }
}

// There is no bounds check here; moving past the end shows up in the following next().
void RecordReader::skip() { ++read_; }

// Fills b from one run's block. The flags, w and psik of b are written only if the file carries a
// configuration list, so their earlier contents survive otherwise.
void read_crf_block(RecordReader& in, int irun, const ConfigurationTable& t, Dialect d, bool with_kmode, CrfBlock& b) {
    read_run_record(in, irun, d, with_kmode, b.kfix, b.kmode, b.kocc, b.katm);
    std::vector<int> ints(4, 0);
    std::vector<double> reals;
    in.next(ints, reals);
    check_dimensions(ints, t.shell().ndeg, t.nrep(), t.ncnf(), t.ncnf0(), true, d);
    const int ncnf_read = ints[2];

    for (int s = 1; s <= t.nspin(); ++s)
        for (int r = 1; r <= t.nrep(); ++r) {
            ints.assign(2, 0);
            reals.assign(d == Dialect::slave_boson ? 4 : 1, 0.0);
            in.next(ints, reals);
            // Level records have to come in the table's group order within each spin, but the spin
            // index is taken from the record itself and decides where the values are stored.
            if (ints[0] != t.deg(r)) engine::TERMINATE("Error reading imp.data:LREPR");
            const int sp = ints[1];
            if (sp < 1 || sp > t.nspin()) engine::TERMINATE("Error reading imp.data:ISPINR");
            b.eloc_read(r, sp) = reals[0];
            if (d == Dialect::slave_boson) {
                b.zmas(r, sp) = reals[1];
                b.rmas(r, sp) = reals[2];
                b.sig0(r, sp) = reals[3];
            }
        }
    // Without a list there is no heading either, so the skip below must not be reached.
    if (ncnf_read <= 0) return;
    in.skip();
    for (int i = 1; i <= t.ncnf(); ++i)
        for (int j = 1; j <= t.ncnf0(); ++j) {
            ints.assign(1, 0);
            reals.assign(1, 0.0);
            in.next(ints, reals);
            b.flags(i, j) = ints[0];
            // The file holds the probability of the whole pair of configurations. With
            // degeneracies 6 and 4 a stored 0.48 becomes 0.02 per state; crf_block_records
            // multiplies the same factors back.
            b.w(i, j) = reals[0] / (t.degen(j) * t.degen(i));
            // These dialects work with amplitudes. The absolute value keeps a slightly negative
            // probability from turning into NaN.
            if (d == Dialect::slave_boson || d == Dialect::older_rational) b.psik(i, j) = std::sqrt(std::abs(b.w(i, j)));
        }
}

// Counterpart of read_crf_block for a fully degenerate shell: one group, one spin index and ndeg +
// 1 configurations, labelled by the electron count n. kMode is not requested, so the local kmode
// is a mere placeholder.
void read_sun_block(RecordReader& in, int irun, int ndeg, const std::vector<double>& binom, Dialect d, SunBlock& b) {
    int kmode = 0;
    read_run_record(in, irun, d, false, b.kfix, kmode, b.kocc, b.katm);
    std::vector<int> ints(4, 0);
    std::vector<double> reals;
    in.next(ints, reals);
    check_dimensions(ints, ndeg, 1, ndeg + 1, 1, false, d);
    const int ncnf_read = ints[2];

    ints.assign(2, 0);
    reals.assign(d == Dialect::slave_boson ? 4 : 1, 0.0);
    in.next(ints, reals);
    if (ints[0] != ndeg) engine::TERMINATE("Error reading imp.data:LREPR");
    if (ints[1] != 1) engine::TERMINATE("Error reading imp.data:ISPINR");
    b.eloc_read = reals[0];
    if (d == Dialect::slave_boson) {
        b.zmas = reals[1];
        b.rmas = reals[2];
        b.sig0 = reals[3];
    }
    if (ncnf_read <= 0) return;
    in.skip();
    for (int n = 0; n <= ndeg; ++n) {
        ints.assign(1, 0);
        reals.assign(1, 0.0);
        in.next(ints, reals);
        b.flags[static_cast<std::size_t>(n)] = ints[0];
        // There are ndeg-over-n states with n electrons: for ndeg = 10 and n = 2 a stored 0.45 is
        // divided by 45 and gives 0.01.
        b.w[static_cast<std::size_t>(n)] = reals[0] / choose(binom, ndeg, ndeg, n);
        if (d == Dialect::slave_boson || d == Dialect::older_rational)
            b.psik[static_cast<std::size_t>(n)] = std::sqrt(std::abs(b.w[static_cast<std::size_t>(n)]));
    }
}

// The levels come from eloc and not from b.eloc_read, so the block shows the levels passed in by
// the caller. A negative kmode leaves kMode out of the run record.
std::vector<std::string> crf_block_records(int irun, const ConfigurationTable& t, Dialect d, const CrfBlock& b,
                                           const RepTable<double>& eloc, const PairTable<double>& energies,
                                           int kmode) {
    std::vector<std::string> out;
    out.push_back(run_record(irun, d, b.kfix, b.kocc, b.katm, kmode));
    out.push_back(record(" " + i3(t.shell().ndeg) + " " + i3(t.nrep()) + " " + i3(t.ncnf()) + " " + i3(t.ncnf0()) +
                         " ! nDeg,nRep,nCnf,nCnf0"));
    for (int s = 1; s <= t.nspin(); ++s)
        for (int r = 1; r <= t.nrep(); ++r) {
            std::string line = " " + i3(t.deg(r)) + " " + i3(s) + " " + value_text(eloc(r, s));
            if (d == Dialect::slave_boson)
                line += " " + value_text(b.zmas(r, s)) + " " + value_text(b.rmas(r, s)) + " " + value_text(b.sig0(r, s)) +
                        " ! lRep,iSpin,Eloc,Zmas,Rmas,Sig0";
            else if (d == Dialect::older_rational)
                line += " " + value_text(b.zmas(r, s)) + " ! lRep,iSpin,Eloc,Zmas";
            else
                line += " ! lRep, iSpin, Eloc";
            out.push_back(record(line));
        }
    PairTable<double> shown(t.ncnf(), t.ncnf0(), 0.0);
    for (int j = 1; j <= t.ncnf0(); ++j)
        for (int i = 1; i <= t.ncnf(); ++i) {
            // Where amplitudes are in use, their squares are what gets written, and b.w is not
            // consulted.
            const double p = d == Dialect::slave_boson || d == Dialect::older_rational ? b.psik(i, j) * b.psik(i, j) : b.w(i, j);
            shown(i, j) = p * t.degen(i) * t.degen(j);
        }
    for (auto& line : pair_listing(t, b.flags, shown, energies, 0, d != Dialect::hubbard1))
        out.push_back(record(line));
    return out;
}

std::vector<std::string> sun_block_records(int irun, int ndeg, const std::vector<double>& binom, Dialect d,
                                           const SunBlock& b, double eloc, const std::vector<double>& energies) {
    std::vector<std::string> out;
    // The -1 suppresses kMode, in line with read_sun_block, which does not ask for it.
    out.push_back(run_record(irun, d, b.kfix, b.kocc, b.katm, -1));
    out.push_back(record(" " + i3(ndeg) + " " + i3(1) + " " + i3(ndeg + 1) + " " + i3(1) + " ! nDeg,nRep,nCnf,nCnf0"));
    std::string level = " " + i3(ndeg) + " " + i3(1) + " " + value_text(eloc);
    if (d == Dialect::slave_boson)
        level += " " + value_text(b.zmas) + " " + value_text(b.rmas) + " " + value_text(b.sig0) +
                 " ! lRep,iSpin,Eloc,Zmas,Rmas,Sig0";
    else if (d == Dialect::older_rational)
        level += " " + value_text(b.zmas) + " ! lRep,iSpin,Eloc,Zmas";
    else
        level += " ! lRep, iSpin, Eloc";
    out.push_back(record(level));
    const bool amplitudes = d == Dialect::slave_boson || d == Dialect::older_rational;
    // This heading is the record that read_sun_block passes over with skip().
    out.push_back(record(amplitudes ? " f   <Psik^2>   n     <En>" : " f     <Xn>     n     <En>"));
    for (int n = 0; n <= ndeg; ++n) {
        const std::size_t k = static_cast<std::size_t>(n);
        const double p = amplitudes ? b.psik[k] * b.psik[k] : b.w[k];
        out.push_back(record(" " + fit_I(b.flags[k], 1) + " " + value_text(p * choose(binom, ndeg, ndeg, n)) + " " +
                             i3(n) + " " + value_text(energies[k])));
    }
    return out;
}

}  // namespace impsolvers

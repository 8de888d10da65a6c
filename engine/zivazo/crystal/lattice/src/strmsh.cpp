/*
 * Computes the bare structure constants and the Madelung constants as lattice sums, keeps them in
 * two binary cache files and reads them back. STRMSH is the entry: depending on the mode it checks
 * or writes CONFILE, and it then writes the Madelung file in every mode. Each file opens with a
 * fingerprint of the setup it was made for, and the readers throw CacheFileError when that or a
 * size differs. Writers and readers share one fixed record order, from which the readers compute a
 * record's offset, so a change to the layout has to be made on both sides.
 */
#include "lattice/strmsh.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/allocation.h"
#include "engine/k_point_threads.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "lattice/ewald.h"
#include "platform/atomic_file.h"

namespace lattice {

namespace {

// 02: every record carries its checksum.
constexpr char kConMagic[8] = {'S', 'V', 'C', 'O', 'N', 'F', '0', '2'};
constexpr char kConEnd[8] = {'S', 'V', 'C', 'O', 'N', 'E', 'N', 'D'};
// This mark differs from the one of CONFILE, so a reader handed the wrong one of the two files
// refuses it on opening.
constexpr char kMadMagic[8] = {'S', 'V', 'M', 'A', 'D', 'L', '0', '2'};
constexpr char kMadEnd[8] = {'S', 'V', 'M', 'A', 'D', 'E', 'N', 'D'};

// Both fingerprints include this part, so a change here outdates both files. The cell and the site
// positions enter by value, while the three vector lists enter only by their lengths, next to ETA.
void add_geometry(Fingerprint& fp, const LatticeInput& g, const LatticeLists& l) {
    fp.add(g.PAR);
    for (const Vec3& a : g.A) fp.add(std::span<const double>(a));
    fp.add(g.natom());
    for (const Vec3& t : g.TAU) fp.add(std::span<const double>(t));
    fp.add(l.ETA);
    fp.add(static_cast<int>(l.RVEC.size()));
    fp.add(static_cast<int>(l.GVEC.size()));
    fp.add(static_cast<int>(l.SVEC.size()));
    fp.add(l.NDVEC);
}

// This count goes into the trailer and has to equal both what write_confile emits and the total
// the ConfileReader constructor adds up. 10 k-points, 2 energies and 5 vectors give 100 records; a
// panel without k-points or energies gives none. The factors are widened before they are
// multiplied, so the product is formed in 64 bits.
std::int64_t con_records(const StrmshSetup& s) {
    std::int64_t n = 0;
    for (int p = 0; p < s.npan(); ++p)
        n += static_cast<std::int64_t>(s.XKP[static_cast<std::size_t>(p)].size()) *
             static_cast<std::int64_t>(s.EK[static_cast<std::size_t>(p)].size()) * s.lists->NDVEC;
    return n;
}

// The batch's slots of structure constants are kept below this size.
constexpr double kSlotBytes = 256.0 * 1024 * 1024;

// About the complex products the structure constants of panel p take at
// one k-point: each reciprocal vector adds to every harmonic of every
// connecting vector and energy.
double constant_products(const StrmshSetup& s, int p, int ns, int nd) {
    const LatticeLists& l = *s.lists;
    // A panel without energies counts as one, so that the estimate does not drop to zero while
    // there are k-points to sum.
    const auto ne = static_cast<double>(std::max<std::size_t>(s.EK[static_cast<std::size_t>(p)].size(), 1));
    const auto nk = static_cast<double>(s.XKP[static_cast<std::size_t>(p)].size());
    return nk * ne * static_cast<double>(l.GVEC.size() + l.SVEC.size()) * static_cast<double>(ns + nd) * l.NDVEC;
}

// The texts thrown by the readers below are verb phrases such as "was built for another setup", so
// that they complete the sentence starting with "The file".
void stale_warning(const StrmshSetup& s, const CacheFileError& why) {
    engine::warning_from("STRMSH", {"Structure constants CONFILE " + s.confile.string(), "does not match current setup. It will",
                                    "be recalculated.", std::string("(The file ") + why.what() + ".)"});
}

// Writes CONFILE: the head, the header record and one record per
// (panel, k-point, energy, vector).
void write_confile(const StrmshSetup& s) {
    const LatticeLists& l = *s.lists;
    const auto rec = static_cast<std::size_t>(record_bytes(l.RECLCON));
    // ns and nd are the largest harmonic counts over the connecting vectors. They set the column
    // length of the buffers, while a record stores only the counts its own vector needs.
    int ns = 0, nd = 0;
    for (int d = 0; d < l.NDVEC; ++d) {
        ns = std::max(ns, l.NLMS[static_cast<std::size_t>(d)]);
        nd = std::max(nd, l.NLMD[static_cast<std::size_t>(d)]);
    }
    platform::replace_file_atomically(s.confile, [&](std::ostream& out) {
        out << cache_head(kConMagic, confile_fingerprint(s));
        RecordWriter h;
        // The ConfileReader constructor reads these fields back by position, so their order and
        // number must match there. XKP must hold at least one panel; with exactly one, its k-point
        // count is written twice.
        h.i32(l.RECLCON);
        h.i32(s.lmto);
        h.i32(s.NDIV[0]);
        h.i32(s.NDIC[0]);
        h.i32(static_cast<int>(s.XKP.front().size()));
        h.i32(static_cast<int>(s.XKP.back().size()));
        h.i32(s.geometry->natom());
        h.i32(l.NDVEC);
        h.i32(s.npan());
        for (const auto& e : s.EK) h.i32(static_cast<int>(e.size()));
        for (int p = 0; p < s.npan(); ++p)
            for (std::size_t i = 0; i < s.EK[static_cast<std::size_t>(p)].size(); ++i) h.c16(s.ekap(p, static_cast<int>(i)));
        out << h.data();

        EwaldSums sums(l, s.geometry->A, s.geometry->natom());
        RecordWriter r;
        const auto write_records = [&](const std::vector<cplx>& sigma, const std::vector<cplx>& sigmd, int ne) {
            // Energy is the outer loop and vector the inner one, as in the index formula of
            // ConfileReader::read. The buffers run over harmonic, vector and energy, fastest
            // first: with ns = 25 and NDVEC = 3, harmonic 4 of vector 1 at energy 2 sits at 4 + 25
            // * (1 + 3 * 2) = 179.
            for (int i = 0; i < ne; ++i)
                for (int d = 0; d < l.NDVEC; ++d) {
                    r.clear();
                    const int nls = l.NLMS[static_cast<std::size_t>(d)], nld = l.NLMD[static_cast<std::size_t>(d)];
                    r.i32(nls);
                    r.i32(nld);
                    for (int L = 0; L < nls; ++L) r.c16(sigma[static_cast<std::size_t>(L + ns * (d + l.NDVEC * i))]);
                    for (int L = 0; L < nld; ++L) r.c16(sigmd[static_cast<std::size_t>(L + nd * (d + l.NDVEC * i))]);
                    // Vectors with fewer harmonics are padded to the common length, since the
                    // reader finds a record by multiplying its index by one fixed size. The
                    // padding has to come before the seal, which closes the record.
                    r.pad_to(rec);
                    r.seal();
                    out << r.data();
                }
        };
        for (int p = 0; p < s.npan(); ++p) {
            const auto& ek = s.EK[static_cast<std::size_t>(p)];
            const int ne = static_cast<int>(ek.size());
            const int nk = static_cast<int>(s.XKP[static_cast<std::size_t>(p)].size());
            // Without a k-point there is nothing to request, and request(0) below would index an
            // empty list. Skipping the panel agrees with con_records, which counts no records for
            // it.
            if (nk == 0) continue;
            std::vector<cplx> ekap(ek.size());
            for (int i = 0; i < ne; ++i) ekap[static_cast<std::size_t>(i)] = s.ekap(p, i);
            // max(ne, 1) keeps room for one energy even when the panel has none.
            const auto n1 = static_cast<std::size_t>(ns * l.NDVEC * std::max(ne, 1));
            const auto n2 = static_cast<std::size_t>(nd * l.NDVEC * std::max(ne, 1));
            // Panel 0 takes the Ewald sum whatever its energies are; in a later panel the first
            // energy decides for all of them. The raw energy is compared, without the PAR^2 of
            // ekap, because VECGEN has already divided EMIN by PAR^2. The test for an empty list
            // must stay ahead of ek[0].
            const bool ewald = p == 0 || ek.empty() || ek[0].real() >= l.EMIN;
            // The two flags mark the first and the last k-point of the panel's run; with a single
            // k-point both are true.
            const auto request = [&](int j, std::vector<cplx>& sigma, std::vector<cplx>& sigmd) {
                return StructureConstantRequest{s.kpoint(p, j), l.LMXS, l.LMXD, ekap, j == 0, j == nk - 1, ns, nd, ne, sigma, sigmd};
            };
            // The first k-point makes the energy tables the others share;
            // the others are summed side by side, a batch at a time, each
            // into its own slot, and written in k-point order.
            const int batch = std::clamp(std::min(engine::threads_for_work(constant_products(s, p, ns, nd), nk - 1),
                                                  static_cast<int>(kSlotBytes / (16.0 * static_cast<double>(std::max<std::size_t>(n1 + n2, 1))))),
                                         1, std::max(nk - 1, 1));
            // The batch is the smallest of three limits: the threads worth using, the slots that
            // fit into kSlotBytes, and the nk - 1 points left after the first, but never below 1.
            // With n1 + n2 = 2^20 a slot takes 16 MiB, so at most 16 slots are made.
            std::vector<std::vector<cplx>> sigma(static_cast<std::size_t>(batch)), sigmd(static_cast<std::size_t>(batch));
            for (int b = 0; b < batch; ++b) {
                sigma[static_cast<std::size_t>(b)] = engine::allocate_or_stop<cplx>(n1, "STRMSH", "SIGMA");
                sigmd[static_cast<std::size_t>(b)] = engine::allocate_or_stop<cplx>(n2, "STRMSH", "SIGMD");
            }
            // The charge covers both buffers of every slot at 16 bytes per complex number. It is
            // declared inside the panel loop, so it ends with the slots it stands for.
            const engine::MemoryCharge held(
                s.memory, engine::MemoryBook::megabytes(16.0 * static_cast<double>(batch) * static_cast<double>(n1 + n2)), "STRMSH");
            if (s.check_abort) s.check_abort();
            const StructureConstantRequest first = request(0, sigma[0], sigmd[0]);
            if (ewald)
                sums.DSTR(first);
            else
                sums.HSTR(first);
            // Slot 0 has to be written out here, because the first batch sums into it again.
            write_records(sigma[0], sigmd[0], ne);
            // With nk = 10 and batch = 4 the batches cover points 1 to 4, 5 to 8 and 9; the last
            // one fills a single slot and leaves the others stale, so only count slots are
            // written.
            for (int j0 = 1; j0 < nk; j0 += batch) {
                const int count = std::min(batch, nk - j0);
                if (s.check_abort) s.check_abort();  // once a batch, on the run's own thread
                engine::parallel_points(count, batch, [&](int b, int) {
                    StructureConstantRequest rq = request(j0 + b, sigma[static_cast<std::size_t>(b)], sigmd[static_cast<std::size_t>(b)]);
                    rq.last = false;  // the run ends below, once every point is summed
                    if (ewald)
                        sums.DSTR_with_tables(rq);
                    else
                        sums.HSTR_with_tables(rq);
                });
                // Writing waits until the whole batch is summed and runs on one thread, which
                // keeps the records in k-point order however the threads finish.
                for (int b = 0; b < count; ++b) write_records(sigma[static_cast<std::size_t>(b)], sigmd[static_cast<std::size_t>(b)], ne);
            }
            sums.end_run();
        }
        out << cache_trailer(kConEnd, static_cast<std::uint64_t>(con_records(s)));
    });
}

// Writes one record per connecting vector. The potential terms need a single sum, at k = 0 and
// zero energy, so there is no loop over panels or k-points.
void write_madelung(const StrmshSetup& s) {
    const LatticeLists& l = *s.lists;
    int nv = 1;
    for (int n : l.NLMV) nv = std::max(nv, n);
    const auto n = static_cast<std::size_t>(nv * l.NDVEC);
    std::vector<cplx> sigma = engine::allocate_or_stop<cplx>(n, "STRMSH", "SIGMA");
    const engine::MemoryCharge held(s.memory, engine::MemoryBook::megabytes(16.0 * static_cast<double>(n)), "STRMSH");
    // DSTR fills a second array as well. VECGEN sets LMXN to -1, which means no harmonics there,
    // so one element per vector is enough and the contents are dropped.
    std::vector<cplx> none(static_cast<std::size_t>(l.NDVEC));
    const std::vector<cplx> zero = {0.0};
    EwaldSums sums(l, s.geometry->A, s.geometry->natom());
    // This one point is both first and last of its run, hence the two true flags. The numbers
    // after them are the column lengths nv and 1 and the single energy.
    sums.DSTR({Vec3{0, 0, 0}, l.LMXV, l.LMXN, zero, true, true, nv, 1, 1, sigma, none});
    const auto rec = static_cast<std::size_t>(record_bytes(l.RECLMAD));
    platform::replace_file_atomically(s.madelung, [&](std::ostream& out) {
        out << cache_head(kMadMagic, madelung_fingerprint(*s.geometry, l));
        RecordWriter r;
        r.i32(l.RECLMAD);
        r.i32(l.NDVEC);
        out << r.data();
        for (int d = 0; d < l.NDVEC; ++d) {
            r.clear();
            // This n is the vector's own harmonic count and hides the buffer size n outside; the
            // column stride in sigma is still nv.
            const int n = l.NLMV[static_cast<std::size_t>(d)];
            r.i32(n);
            for (int L = 0; L < n; ++L) r.c16(sigma[static_cast<std::size_t>(L + nv * d)]);
            r.pad_to(rec);
            r.seal();
            out << r.data();
        }
        out << cache_trailer(kMadEnd, static_cast<std::uint64_t>(l.NDVEC));
    });
}

}  // namespace

// Gives the energy in units that go with lengths measured in PAR: an energy of -0.5 with PAR = 2
// becomes -2. The sums, the header and the fingerprint all take this scaled value.
cplx StrmshSetup::ekap(int panel, int i) const {
    return EK[static_cast<std::size_t>(panel)][static_cast<std::size_t>(i)] * geometry->PAR * geometry->PAR;
}

Vec3 StrmshSetup::kpoint(int panel, int j) const {
    Vec3 k = XKP[static_cast<std::size_t>(panel)][static_cast<std::size_t>(j)];
    // KSHIFT may be shorter than the list of panels; a panel beyond its end keeps its k-points
    // unshifted.
    if (static_cast<std::size_t>(panel) < KSHIFT.size()) k = k + KSHIFT[static_cast<std::size_t>(panel)];
    return k;
}

Fingerprint confile_fingerprint(const StrmshSetup& s) {
    Fingerprint fp;
    fp.add_owner(s.owner);
    // The records are the bare Bloch sums at the stored k-points and tail
    // energies: the LMTO representation (screening comes later) and the
    // mesh divisions (the k-points themselves are compared) leave them as
    // they are.
    add_geometry(fp, *s.geometry, *s.lists);
    fp.add(std::span<const int>(s.lists->NLMS));
    fp.add(std::span<const int>(s.lists->NLMD));
    // EMIN belongs in the fingerprint because write_confile chooses between the two summation
    // methods by it.
    fp.add(s.lists->EMIN);
    fp.add(s.npan());
    for (int p = 0; p < s.npan(); ++p) {
        fp.add(static_cast<int>(s.EK[static_cast<std::size_t>(p)].size()));
        for (std::size_t i = 0; i < s.EK[static_cast<std::size_t>(p)].size(); ++i) fp.add(s.ekap(p, static_cast<int>(i)));
        fp.add(static_cast<int>(s.XKP[static_cast<std::size_t>(p)].size()));
        for (std::size_t j = 0; j < s.XKP[static_cast<std::size_t>(p)].size(); ++j) {
            // The shifted point is what the sums were made at, so a changed KSHIFT outdates the
            // file just as a changed k-point does.
            const Vec3 k = s.kpoint(p, static_cast<int>(j));
            fp.add(std::span<const double>(k));
        }
    }
    return fp;
}

// Neither energies nor k-points enter here, because the Madelung sum is made at zero for both;
// changing them leaves this fingerprint as it is.
Fingerprint madelung_fingerprint(const LatticeInput& g, const LatticeLists& l) {
    Fingerprint fp;
    add_geometry(fp, g, l);
    fp.add(std::span<const int>(l.NLMV));
    return fp;
}

// Warns when a tail energy of the first panel falls on a free-electron pole |k+G|^2 = kappa^2.
// Vectors are in units of 2 pi / PAR, so the scaled energy is divided by 4 pi^2: e = 4 pi^2 meets
// the pole at |k+G| = 1. A negative energy stays at least |e| / (4 pi^2) away.
void STRMSH_TAILCHK(const StrmshSetup& s) {
    const LatticeLists& l = *s.lists;
    if (s.EK.empty()) return;
    for (std::size_t i = 0; i < s.EK[0].size(); ++i) {
        const cplx e = s.ekap(0, static_cast<int>(i));
        double dmin = 1e11;
        for (const Vec3& g : l.GVEC)
            for (std::size_t j = 0; j < s.XKP[0].size(); ++j) {
                const Vec3 kg = s.XKP[0][j] + g;
                dmin = std::min(dmin, std::abs(dot(kg, kg) - e.real() / (4.0 * M_PI * M_PI)));
            }
        engine::write_line(" Minimum difference between |k+G|^2 and kappa" + kernels::format_I(static_cast<long long>(i + 1), 1) +
                           "^2 is " + kernels::format_E(dmin, 14, 7));
        // The imaginary part counts as distance from the pole too, so an energy with an imaginary
        // part of 0.01 gives no warning even when its real part hits exactly.
        if (std::abs(e.imag()) + dmin <= 1e-10)
            engine::warning_from("STRMSH", {"Using positive tail emergies without", "small imaginary part will make structure",
                                            "constants singular."});
    }
}

// Returns the mode that was really carried out: a check that fails turns into a creation, and the
// caller learns of it from the result.
int STRMSH(const StrmshSetup& s) {
    if (s.check_abort) s.check_abort();
    int mode = s.confile_mode;
    if (mode == kConfileCheck) {
        try {
            // A missing file, a foreign one and one from another setup all end as CacheFileError,
            // and so are handled alike by making the file anew.
            ConfileReader check(s.confile, s);
            check.verify();
        } catch (const CacheFileError& why) {
            stale_warning(s, why);
            // With an error code the removal does not throw, so a file that cannot be deleted does
            // not keep write_confile from trying to replace it.
            std::error_code ec;
            std::filesystem::remove(s.confile, ec);
            mode = kConfileCreate;
        }
    }
    if (mode == kConfileCreate) write_confile(s);
    write_madelung(s);
    return mode;
}

// Checks run from the fingerprint through the header to the trailer, and any mismatch throws, so a
// constructed reader matches the setup in its counts and record length.
ConfileReader::ConfileReader(const std::filesystem::path& path, const StrmshSetup& s) : in_(path, kConMagic), setup_(s) {
    if (in_.fingerprint() != confile_fingerprint(s).bytes()) throw CacheFileError("was built for another setup");
    const LatticeLists& l = *s.lists;
    payload_ = record_bytes(in_.i32());
    if (payload_ != record_bytes(l.RECLCON)) throw CacheFileError("has another record length");
    record_ = sealed_bytes(payload_);
    for (int k = 0; k < 6; ++k) in_.i32();  // lmto, divisions, k-point counts, atoms: covered by the fingerprint
    const int ndvec = in_.i32();
    const int npan = in_.i32();
    if (ndvec != l.NDVEC || npan != s.npan()) throw CacheFileError("has other counts of vectors or panels");
    // panel_start_ holds the index of each panel's first record. Panels of 10 and 20 k-points with
    // 2 energies and 5 vectors start at 0 and 100, and the total is 300.
    std::int64_t start = 0;
    for (int p = 0; p < npan; ++p) {
        const int nkap = in_.i32();
        if (nkap != static_cast<int>(s.EK[static_cast<std::size_t>(p)].size())) throw CacheFileError("has other tail-energy counts");
        panel_start_.push_back(start);
        start += static_cast<std::int64_t>(s.XKP[static_cast<std::size_t>(p)].size()) * nkap * ndvec;
    }
    // The energies are read only to move past them, since the fingerprint covers their values;
    // data_start_ would be wrong without this loop.
    for (int p = 0; p < npan; ++p)
        for (std::size_t i = 0; i < s.EK[static_cast<std::size_t>(p)].size(); ++i) in_.c16();
    data_start_ = in_.position();
    in_.check_trailer(data_start_ + start * record_, static_cast<std::uint64_t>(start), kConEnd);
}

// Records are numbered by panel, k-point, energy and vector, the last running fastest. With a
// panel start of 100, 2 energies and 5 vectors, k = 3, e = 1, d = 2 gives first = 100 + 3 * 2 * 5
// = 130 and index = 130 + 5 + 2 = 137.
void ConfileReader::read(int panel, int k, int e, int d, std::span<cplx> s, std::span<cplx> sd) {
    const LatticeLists& l = *setup_.lists;
    const auto p = static_cast<std::size_t>(panel);
    if (panel < 0 || panel >= setup_.npan() || k < 0 || k >= static_cast<int>(setup_.XKP[p].size()) || e < 0 ||
        e >= static_cast<int>(setup_.EK[p].size()) || d < 0 || d >= l.NDVEC)
        throw CacheFileError("is addressed outside its records");
    const auto nkap = static_cast<std::int64_t>(setup_.EK[p].size());
    const std::int64_t first = panel_start_[p] + static_cast<std::int64_t>(k) * nkap * l.NDVEC;
    const std::int64_t index = first + static_cast<std::int64_t>(e) * l.NDVEC + d;
    // A point's records follow each other: the band pass reads all of them,
    // and they come in one read.
    in_.open_record(data_start_ + index * record_, payload_, data_start_ + first * record_, nkap * l.NDVEC * record_);
    // The stored counts must equal those of the setup and fit the caller's spans, because first()
    // below may not reach past a span's end. Larger spans are fine; their tails are left alone.
    const int nls = in_.i32(), nld = in_.i32();
    if (nls != l.NLMS[static_cast<std::size_t>(d)] || nld != l.NLMD[static_cast<std::size_t>(d)] ||
        static_cast<std::size_t>(nls) > s.size() || static_cast<std::size_t>(nld) > sd.size())
        throw CacheFileError("holds a record of another size");
    in_.c16(s.first(static_cast<std::size_t>(nls)));
    in_.c16(sd.first(static_cast<std::size_t>(nld)));
}

// Reads every record once and discards the values; the first bad one throws. The buffers are sized
// for the largest vector beforehand, so read never finds them too small.
void ConfileReader::verify() {
    const LatticeLists& l = *setup_.lists;
    std::vector<cplx> s, sd;
    for (int d = 0; d < l.NDVEC; ++d) {
        s.resize(std::max(s.size(), static_cast<std::size_t>(l.NLMS[static_cast<std::size_t>(d)])));
        sd.resize(std::max(sd.size(), static_cast<std::size_t>(l.NLMD[static_cast<std::size_t>(d)])));
    }
    for (int p = 0; p < setup_.npan(); ++p)
        for (int k = 0; k < static_cast<int>(setup_.XKP[static_cast<std::size_t>(p)].size()); ++k)
            for (int e = 0; e < static_cast<int>(setup_.EK[static_cast<std::size_t>(p)].size()); ++e)
                for (int d = 0; d < l.NDVEC; ++d) read(p, k, e, d, s, sd);
}

// The header holds just the record length and the vector count, in the order write_madelung puts
// them; the records follow at once.
MadelungReader::MadelungReader(const std::filesystem::path& path, const LatticeInput& g, const LatticeLists& l)
    : in_(path, kMadMagic), lists_(l) {
    if (in_.fingerprint() != madelung_fingerprint(g, l).bytes()) throw CacheFileError("was built for another setup");
    payload_ = record_bytes(in_.i32());
    const int ndvec = in_.i32();
    if (payload_ != record_bytes(l.RECLMAD) || ndvec != l.NDVEC) throw CacheFileError("has other sizes");
    record_ = sealed_bytes(payload_);
    data_start_ = in_.position();
    in_.check_trailer(data_start_ + ndvec * record_, static_cast<std::uint64_t>(ndvec), kMadEnd);
}

std::vector<cplx> MadelungReader::read(int d) {
    if (d < 0 || d >= lists_.NDVEC) throw CacheFileError("is addressed outside its records");
    // Vector d is simply record d, so d = 3 starts three sealed records after data_start_.
    in_.open_record(data_start_ + d * record_, payload_);
    const int n = in_.i32();
    if (n != lists_.NLMV[static_cast<std::size_t>(d)]) throw CacheFileError("holds a record of another size");
    std::vector<cplx> v(static_cast<std::size_t>(n));
    for (cplx& x : v) x = in_.c16();
    return v;
}

}  // namespace lattice

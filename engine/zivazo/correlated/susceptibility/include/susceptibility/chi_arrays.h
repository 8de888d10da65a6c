#pragma once
// CHI_ALLOCATE: the work arrays of the chi step of the flex mode, held by
// one state object for the step, with their share on the run's memory book
// ("<CHI_ALLOCATE> Subroutine" on a new peak).  The band pass's own
// coefficient arrays stay the band pass's: the step reads them and frees
// nothing of theirs.
//
// The exchange sums jeyq are kept for every frequency of the chi mesh, so
// that the exchange output can give each frequency its own sums.
//
// Indices follow the numbering of the files and the log: channels c from 1,
// (spin, band) pairs p = (n - first) nspin + s from 1 over the window and
// B = (n - 1) nspin + s over all bands, spherical components mu = -1..1,
// operator kinds i = 1..3 (1 spin, 2 orbital, 3 the third kind), harmonic
// index t = 0..nlbkw, frequency j = 0..nomgchi.  First index fastest.

#include <complex>
#include <cstddef>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace susceptibility {

using cplx = std::complex<double>;

struct ChiFlags {
    int tchi0 = 0, tspfl = 0, twint = 0, tchii = 0, tjey = 0;  // 0 off, 1 compute, 2 from file
};

enum class ChiMethod { asa, plw, ftb, imp };
inline bool lmto_method(ChiMethod m) { return m == ChiMethod::asa || m == ChiMethod::plw; }

struct ChiDims {
    int natom = 1, nsort = 1, nspin = 1, norbs = 1;
    int nkap = 1;
    int lmxb = 0, lmxt = 0;  // largest basis l, largest wave-function l
    int nlbk = 1;            // l-blocked length of the magnetic vertices
    int lwave = 0;
    int ncrl = 0, ncsite = 0;
    int nchi = 0;
    int nbas = 0;  // bands of the Hamiltonian
    int nbw = 0;   // bands of the chi window
    int nomgchi = 0;
    ChiMethod method = ChiMethod::ftb;

    int nlmb() const { return (lmxb + 1) * (lmxb + 1); }
    int nlmt() const { return (lmxt + 1) * (lmxt + 1); }
    int nlbkw() const { return (lwave + 1) * (2 * lwave + 1) * (2 * lwave + 3) / 3; }
    int nw() const { return nspin * nbw; }     // window (spin, band) pairs
    int nall() const { return nspin * nbas; }  // all (spin, band) pairs
};

class ChiArrays {
public:
    ChiArrays() = default;
    ~ChiArrays();
    ChiArrays(const ChiArrays&) = delete;
    ChiArrays& operator=(const ChiArrays&) = delete;

    // 'A' creates what the flags ask for and books it; 'D' frees it and
    // gives the booked amount back; any other mode does nothing.  A second
    // 'A' keeps the matrices that exist (their contents too).
    void CHI_ALLOCATE(char mode, const ChiDims& dims, const ChiFlags& flags, engine::MemoryBook* book);
    bool allocated() const { return allocated_; }
    const ChiDims& dims() const { return d_; }
    const ChiFlags& flags() const { return f_; }
    // Bytes the arrays hold, and what is booked (Mbyte).
    double held_bytes() const;
    double booked() const { return booked_; }

    // Record images.
    std::vector<cplx> chi0q, spflq, wintq, chiiq;
    cplx& chi0(int c, int cp) { return chi0q[mat(c, cp)]; }
    cplx& spfl(int c, int cp, int t) { return spflq[mat(c, cp) + nn() * std::size_t(t)]; }
    cplx& wint(int c, int cp) { return wintq[mat(c, cp)]; }
    cplx& chii(int c, int cp) { return chiiq[mat(c, cp)]; }
    std::size_t nn() const { return std::size_t(d_.nchi) * std::size_t(d_.nchi); }

    // Exchange sums (-1:1, natom, -1:1, natom, 3, 3) of every frequency.
    std::vector<cplx> jeyq;
    cplx& jey(int mu, int a, int nu, int b, int i, int ip, int j) { return jeyq[jey_at(mu, a, nu, b, i, ip) + jey_slice() * std::size_t(j)]; }
    std::size_t jey_slice() const { return std::size_t(81) * std::size_t(d_.natom) * std::size_t(d_.natom); }
    std::size_t jey_at(int mu, int a, int nu, int b, int i, int ip) const {
        const std::size_t na = std::size_t(d_.natom);
        return std::size_t(mu + 1) +
               3 * (std::size_t(a - 1) + na * (std::size_t(nu + 1) + 3 * (std::size_t(b - 1) + na * (std::size_t(i - 1) + 3 * std::size_t(ip - 1)))));
    }

    // Magnetic vertices: Dmag (nlbk, natom, nspin, nspin, -1:1, 3) and
    // Smag (nlbk, natom, nspin, nspin, -1:1, -1:1, 5).
    std::vector<cplx> Dmag, Smag;
    cplx& dmag(int slot, int a, int s1, int s2, int mu, int i) { return Dmag[dmag_at(slot, a, s1, s2, mu, i)]; }
    cplx dmag(int slot, int a, int s1, int s2, int mu, int i) const { return Dmag[dmag_at(slot, a, s1, s2, mu, i)]; }
    std::size_t dmag_at(int slot, int a, int s1, int s2, int mu, int i) const {
        return std::size_t(slot - 1) +
               std::size_t(d_.nlbk) * (std::size_t(a - 1) + std::size_t(d_.natom) * (std::size_t(s1 - 1) + std::size_t(d_.nspin) * (std::size_t(s2 - 1) + std::size_t(d_.nspin) * (std::size_t(mu + 1) + 3 * std::size_t(i - 1)))));
    }

    cplx& smag(int slot, int a, int s1, int s2, int q1, int q, int k) { return Smag[smag_at(slot, a, s1, s2, q1, q, k)]; }
    cplx smag(int slot, int a, int s1, int s2, int q1, int q, int k) const { return Smag[smag_at(slot, a, s1, s2, q1, q, k)]; }
    std::size_t smag_at(int slot, int a, int s1, int s2, int q1, int q, int k) const {
        const std::size_t ns = std::size_t(d_.nspin);
        return std::size_t(slot - 1) +
               std::size_t(d_.nlbk) * (std::size_t(a - 1) + std::size_t(d_.natom) * (std::size_t(s1 - 1) + ns * (std::size_t(s2 - 1) + ns * (std::size_t(q1 + 1) + 3 * (std::size_t(q + 1) + 3 * std::size_t(k - 1))))));
    }

    // Coefficients of all bands at the two points of a k pair over the basis
    // lm range (vecb1 at k, vecb2 at its partner) and, for the LMTO methods,
    // over the wave-function lm range (vect1, vect2):
    // (lm, atom, kappa, spin, B).
    std::vector<cplx> vecb1, vecb2, vect1, vect2;
    std::size_t vecb_at(int L, int a, int kap, int s, int B) const { return vec_at(d_.nlmb(), L, a, kap, s, B); }
    std::size_t vect_at(int L, int a, int kap, int s, int B) const { return vec_at(d_.nlmt(), L, a, kap, s, B); }

    // Radial overlap parameters of the LMTO basis (kappa, kappa', l, sort,
    // s, s'), l = 0..lmxb (ovrb1..3) or 0..lmxt (ovrt).
    std::vector<cplx> ovrb1, ovrb2, ovrb3, ovrt;
    std::size_t ovr_at(int lmax, int k1, int k2, int l, int t, int s1, int s2) const {
        const std::size_t nk = std::size_t(d_.nkap), nl = std::size_t(lmax + 1), ns = std::size_t(d_.nspin);
        return std::size_t(k1 - 1) + nk * (std::size_t(k2 - 1) + nk * (std::size_t(l) + nl * (std::size_t(t - 1) + std::size_t(d_.nsort) * (std::size_t(s1 - 1) + ns * std::size_t(s2 - 1)))));
    }

    // Band-resolved vertices of one k pair: chiband (nchi, nw, nw) and
    // jeyband (nw, nw, nspin, nspin, -1:1, ncsite, 3).
    std::vector<cplx> chiband, jeyband;
    cplx& chib(int c, int p, int pp) { return chiband[std::size_t(c - 1) + std::size_t(d_.nchi) * (std::size_t(p - 1) + std::size_t(d_.nw()) * std::size_t(pp - 1))]; }
    cplx& jeyb(int p, int pp, int s1, int s2, int mu, int site, int i) {
        const std::size_t nw = std::size_t(d_.nw()), ns = std::size_t(d_.nspin);
        return jeyband[std::size_t(p - 1) + nw * (std::size_t(pp - 1) + nw * (std::size_t(s1 - 1) + ns * (std::size_t(s2 - 1) + ns * (std::size_t(mu + 1) + 3 * (std::size_t(site - 1) + std::size_t(d_.ncsite) * std::size_t(i - 1))))))];
    }

private:
    std::size_t mat(int c, int cp) const { return std::size_t(c - 1) + std::size_t(d_.nchi) * std::size_t(cp - 1); }
    std::size_t vec_at(int nlm, int L, int a, int kap, int s, int B) const {
        return std::size_t(L - 1) + std::size_t(nlm) * (std::size_t(a - 1) + std::size_t(d_.natom) * (std::size_t(kap - 1) + std::size_t(d_.nkap) * (std::size_t(s - 1) + std::size_t(d_.nspin) * std::size_t(B - 1))));
    }
    void release();

    ChiDims d_;
    ChiFlags f_;
    bool allocated_ = false;
    engine::MemoryBook* book_ = nullptr;
    double booked_ = 0.0;
};

}  // namespace susceptibility

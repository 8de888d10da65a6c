#pragma once
// PAIFILE: the pairing data of one q-point (index 0: the q sum) that the
// FLEX step computes and the local run sums: the pairing-symmetry norms and
// squared Fermi velocities, one pairing value per chi frequency, the
// pairing matrix in the l-wave harmonics and four spins, and three 3 x 3
// velocity matrices per chi frequency.

#include <array>
#include <complex>
#include <filesystem>
#include <vector>

namespace flex {

struct PairingData {
    int lwave = 0, nspin = 1, nomgchi = 0;
    std::vector<double> etanorm;    // 0..(lwave + 1)^2; element 1 the density of states at E_F
    std::array<double, 3> vsqavr{};  // <Vx^2>, <Vy^2>, <Vz^2>
    std::vector<std::complex<double>> paiflx;  // 0..nomgchi
    std::vector<std::complex<double>> paimat;  // (i, k, s1, s2, s3, s4), i fastest, k = 0..nlbkw
    std::vector<std::complex<double>> paivec;  // (i, t, a, b), t, a, b = 1..3

    // Sizes the arrays (zeros) for the settings above.
    void allocate(int lwave, int nspin, int nomgchi);
    int nlbkw() const { return (lwave + 1) * (2 * lwave + 1) * (2 * lwave + 3) / 3; }
    std::complex<double>& mat(int i, int k, int s1, int s2, int s3, int s4);
    std::complex<double>& vec(int i, int t, int a, int b);
};

// FLX_WRITEPAI: the file of q index iq (q the q-vector, zeros for 0),
// through a temporary file and a rename.
void FLX_WRITEPAI(const std::filesystem::path& path, int iq, const std::array<double, 3>& q,
                  const std::vector<double>& wchi, const PairingData& p);

// FLX_READPAI into `p` (sized by its lwave, nspin and nomgchi).  Stops with
// "<FLX_READPAI> :: FILE MUST EXIST!" and "<FLX_READPAI> :: SECTION=PAIR
// MUST EXIST!"; a density of states of the norm line that differs from the
// s-channel norm by more than 1e-6, a frequency more than 1e-5 off the chi
// mesh, a file that ends early or an unreadable value stops naming the file,
// the line and the value.
void FLX_READPAI(const std::filesystem::path& path, const std::vector<double>& wchi, PairingData& p);

}  // namespace flex

#pragma once
// The record sets of the response loop's pairs on the scratch-file
// handlers.  The DelPot step, the Broyden mixing and the two density
// updates see a pair's density and potential as ResponsePair arrays; this
// set moves them into and out of the files in the handlers' layouts:
//   unit 32 DROFILE proper (D, T, G) and unit 33 its working file (D),
//   unit 34 DPSFILE proper (D, T, G) and unit 35 its working file (D),
//   unit 36 DSVFILE (D, G), unit 37 DPVFILE (potential and step product).
// Each pair keeps one handler of each kind for the whole run, so what a
// handler holds in memory besides the records (the polarizability values
// and the iteration state written into the DROFILE header) stays the pair's
// own through every rewrite.

#include "lrt_loop/delpot.h"
#include "lrt_loop/density_mixing.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/dsvfile.h"
#include "lrt_chi/interstitial_files.h"
#include "lrt_loop/response_update.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace lrt_chi {

struct ResponseFileSetup {
    SphereSizes spheres;
    PlaneWaveSizes waves;
    int nhubmax = 0;               // correlated matrix sets of the DSVFILE
    std::array<double, 3> q{};     // the run's q, written into and checked against the headers
    // The file of a pair on a unit (31..37): the LRTFILE names for the files
    // proper, the run's scratch names for the working files.
    std::function<std::filesystem::path(int my, int iptb, int unit)> name;
    // The start density of a pair from stored q-points (start handling
    // "interpolate"), into part D of the working file of the part
    // ('S' spheres, 'I' interstitial).
    std::function<void(int my, int iptb, char part)> interpolate;
};

class ResponseFileSet : public DelPotFiles, public PairDensityFiles {
public:
    static constexpr int kRsym = 31, kDro = 32, kDro2 = 33, kDps = 34, kDps2 = 35, kDsv = 36, kDpv = 37;

    explicit ResponseFileSet(ResponseFileSetup setup);
    ~ResponseFileSet() override;

    // Part D of the working files (units 33 and 35): the density the DelPot
    // step reads and the Broyden mixing replaces.
    void read_density(int my, int iptb, ResponsePair& p) override;
    void write_density(int my, int iptb, const ResponsePair& p) override;
    // Part D of the DSVFILE (group G of an existing file is kept) and the
    // whole DPVFILE.
    void write_potential(int my, int iptb, const ResponsePair& p) override;
    // The potential back from those files, as the band pass reads it: the
    // sphere potential and the first-order matrices of the correlated
    // shells (made when the pair has none yet), the interstitial potential
    // and its step product.  The slots the files do not hold come back
    // zero; the density arrays are left alone.
    void read_potential(int my, int iptb, ResponsePair& p);

    // The record sets LRT_NEWDRO (units 32, 33) and LRT_NEWDPS (units 34,
    // 35) update.
    ResponseRecords& spheres();
    ResponseRecords& interstitial();

    // The handlers of a pair, made (and their arrays allocated) on first use.
    DroFiles& dro(int my, int iptb);
    DpsFiles& dps(int my, int iptb);
    DsvFiles& dsv(int my, int iptb);
    DpvFiles& dpv(int my, int iptb);

    const ResponseFileSetup& setup() const { return s_; }
    // What the arrays of every handler made so far hold, in bytes.
    std::size_t array_bytes() const;

private:
    class Spheres;
    class Interstitial;
    struct Pair;
    Pair& pair(int my, int iptb);

    ResponseFileSetup s_;
    std::map<PairKey, std::unique_ptr<Pair>> pairs_;
    std::unique_ptr<Spheres> spheres_;
    std::unique_ptr<Interstitial> interstitial_;
};

// The polarizability of one member, the response to the unit plane-wave
// potential of the vector qg (units 2 pi / a), from its PLZFILE and PLSFILE
// into the density arrays of p as a pair's part D would come (the local
// matrices in the shape p.dd has, the files' own when it is empty).  Files
// of another vector or other sizes stop the run in their handlers.
void read_polarizability_member(const ResponseFileSetup& setup, const std::filesystem::path& plzfile,
                                const std::filesystem::path& plsfile, const std::array<double, 3>& qg,
                                ResponsePair& p);

}  // namespace lrt_chi

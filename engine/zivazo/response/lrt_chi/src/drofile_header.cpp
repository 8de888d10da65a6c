/*
 * Reads the header record of a file and returns the iteration state stored at its end, once the
 * four leading counts agree with the run's. Fields come off the record strictly in stored order,
 * so the values between the counts and the state are read into scratch arrays just to get past
 * them.
 */
#include "lrt_chi/drofile_header.h"

#include "engine/run_stop.h"
#include "lrt_chi/record_stream.h"

#include <string>
#include <vector>

namespace lrt_chi {

IterationState read_drofile_state(const std::filesystem::path& path, const DroCounts& run, const std::string& routine) {
    RecordReader in(path, routine);
    in.begin("header");
    const int natom = in.get<std::int32_t>(), nsort = in.get<std::int32_t>(), nspin = in.get<std::int32_t>(),
              norbs = in.get<std::int32_t>();
    if (natom != run.natom) engine::TERMINATE(" # OF ATOMS MISMATCH IN <DROFILE>");
    if (nsort != run.nsort) engine::TERMINATE(" # OF SORTS MISMATCH IN <DROFILE>");
    if (nspin != run.nspin) engine::TERMINATE(" # OF SPINS MISMATCH IN <DROFILE>");
    if (norbs != run.norbs) engine::TERMINATE(" # OF NORBS MISMATCH IN <DROFILE>");
    // The radial meshes, the l cut-offs, q and the axes belong to the handler.
    const std::size_t ns = static_cast<std::size_t>(nsort);
    // Two integers per sort, then three reals plus three per sort: with nsort = 2 that is 4
    // integers and 9 reals. A wrong length here would shift the fields of s.
    std::vector<std::int32_t> ints(2 * ns);
    in.get(std::span(ints));
    std::vector<double> reals(3 + 3 * ns);
    in.get(std::span(reals));
    IterationState s;
    s.task = in.get<std::int32_t>();
    s.r1 = in.get<double>();
    s.i1 = in.get<std::int32_t>();
    s.i2 = in.get<std::int32_t>();
    s.i3 = in.get<std::int32_t>();
    in.get(std::span<double>(s.r));
    in.get(std::span<std::complex<double>>(s.err));
    in.end();
    return s;
}

}  // namespace lrt_chi

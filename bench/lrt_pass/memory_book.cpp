// The memory book of one response band pass of the fcc Cu example: what
// LRT_ALLOCATE("A") adds to the run's book (its estimate) against the bytes
// the work arrays really hold.  The dimensions are those the band mode's
// pass gives the arrays for the example (bandmode::response_pass_dims: one
// atom, one spin, LMAXB 2, LMAXT = LMAXV 6, two tail energies, the 18 bands
// of the s, p, d heads at both tail energies, run task 2); any of them can
// be given on the command line as name=value.
#include "engine/memory_book.h"
#include "lrt_setup/response_arrays.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    lrt_setup::ResponseDims d;
    d.natom = 1;
    d.nspin = 1;
    d.norbs = 1;
    d.lmbmax = 2;
    d.lmtvmax = 6;
    d.nkap = 2;
    d.iboff = {0};
    d.nbfs = d.nball = {18};
    d.lrttask = 2;
    for (int i = 1; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) {
            std::fprintf(stderr, "usage: %s [natom=N nspin=N norbs=N lmaxb=N lmaxt=N nkap=N bands=N]\n", argv[0]);
            return 2;
        }
        const std::string key(argv[i], static_cast<std::size_t>(eq - argv[i]));
        const int v = std::atoi(eq + 1);
        if (key == "natom") d.natom = v;
        else if (key == "nspin") d.nspin = v;
        else if (key == "norbs") d.norbs = v;
        else if (key == "lmaxb") d.lmbmax = v;
        else if (key == "lmaxt") d.lmtvmax = v;
        else if (key == "nkap") d.nkap = v;
        else if (key == "bands") d.nbfs = d.nball = {v};
        else {
            std::fprintf(stderr, "unknown dimension %s\n", key.c_str());
            return 2;
        }
    }
    engine::MemoryBook book;
    lrt_setup::ResponseArrays arrays;
    const double before = book.current();
    arrays.LRT_ALLOCATE('A', d, &book);
    const double memcur = book.current() - before;
    const double held = engine::MemoryBook::megabytes(arrays.held_bytes());
    std::printf("arrays=%zu memcur_after_a_mb=%.4f held_mb=%.4f memcur_over_held=%.3f\n", arrays.count(), memcur,
                held, held > 0 ? memcur / held : 0.0);
    arrays.LRT_ALLOCATE('D', d, &book);
    std::printf("memcur_after_d_mb=%.4f\n", book.current());
    return 0;
}

// The exchange files a rotate-only run rewrites: the input is taken as the
// JEYFILE (sections JNOT and JMAT) and as the JHIFILE (section JCHI) of a
// cell with two correlated p shells and two chi frequencies, rewritten
// from tilted input frames to quarter-turned output frames.
#include "fuzz_support.h"
#include "susceptibility/exchange_files.h"

#include <numbers>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace susceptibility;
    static const ExchangeSetup setup = [] {
        ExchangeSetup s;
        s.shells = {{1, 1, exchange_label("Fe", 1, 4, 1), {}, {}}, {2, 1, exchange_label("Co", 2, 4, 1), {}, {}}};
        for (ExchangeShell& sh : s.shells) {
            sh.in.axis = {1.0, 1.0, 0.0};
            sh.in.angle = 0.7;
            sh.in.local = 1.0;
            sh.out.angle = std::numbers::pi / 2;
            sh.out.local = 1.0;
        }
        s.tjey = s.tjhi = 2;
        s.nomgchi = 1;
        s.wchi = {0.0, 0.05};
        s.qpnt = {{0.25, 0.0, 0.5}};
        s.names = [](bool, int) { return fuzzing::work_dir() / "case.jey"; };
        return s;
    }();
    for (const char* task : {"jnot", "jmat", "jchi"}) {
        fuzzing::write_input("case.jey", data, size);
        fuzzing::run_reader([&] { CHI_READJEY(task, 1, setup); });
    }
    return 0;
}

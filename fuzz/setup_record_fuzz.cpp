// The band window's set-up record as its project block carries it, and the
// input as the table blocks of the set-up's atom and Brillouin-zone tables:
// a record it cannot take is refused with ArchiveError and leaves the
// set-up as it was.  The seeds are the records of a new set-up and of a
// filled one and the blocks of its tables (written into SORVANE_FUZZ_SEEDS
// when that is set).
#include "fuzz_support.h"
#include "platform/archive.h"
#include "setup/setup_archive.h"
#include "setup/setup_model.h"
#include "setup/table_archive.h"

#include <cstdlib>
#include <vector>

namespace st = nalbora::setup;

namespace {

void write_seed(const std::filesystem::path& file, const platform::Archive& out) {
    const std::vector<std::uint8_t>& bytes = out.bytes();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        const std::filesystem::path dir = seeds;
        platform::Archive empty = platform::Archive::storing();
        st::StoreSetupRecord(empty, st::SetupModel{});
        write_seed(dir / "new.rec", empty);
        st::SetupModel filled;
        filled.general_title = "Copper";
        filled.correlations.window_lines = {"U = 5", "J = 0.9"};
        filled.hoppings.hoppings.resize(14);
        filled.band_points.set_points({{"G", "0,0,0"}, {"X", "0,0,1"}});
        filled.atoms.set_cell(0, 1, "Cu");
        filled.correlations.states.set_cell(0, 1, "Cu@1::3d");
        platform::Archive record = platform::Archive::storing(), atoms = platform::Archive::storing(),
                          points = platform::Archive::storing();
        st::StoreSetupRecord(record, filled);
        st::StoreItemTable(atoms, filled.atoms, st::kAtomsColumns);
        st::StoreBZoneTable(points, filled.band_points);
        write_seed(dir / "filled.rec", record);
        write_seed(dir / "atoms.tab", atoms);
        write_seed(dir / "points.tab", points);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto attempt = [&](auto load) {
        st::SetupModel setup;
        platform::Archive in = platform::Archive::loading(bytes);
        try {
            load(in, setup);
        } catch (const platform::ArchiveError&) {
        }
    };
    attempt([](platform::Archive& in, st::SetupModel& setup) { st::LoadSetupRecord(in, setup); });
    attempt([](platform::Archive& in, st::SetupModel& setup) { st::LoadItemTable(in, setup.atoms); });
    attempt([](platform::Archive& in, st::SetupModel& setup) { st::LoadBZoneTable(in, setup.band_points); });
    return 0;
}

// The band workbench's block of a project file as the workbench reads it:
// the mark, form and count of band windows, then per window its title, its
// set-up record and its result files with their digests and convergence
// marks.  A block it
// cannot take is refused with ArchiveError, never a crash.  The seeds are a
// block of two windows in form 3, one in form 2 and one in form 1 (written into
// SORVANE_FUZZ_SEEDS when that is set).
#include "fuzz_support.h"
#include "platform/archive.h"
#include "platform/digest.h"
#include "setup/setup_archive.h"
#include "setup/setup_model.h"

#include <cstdlib>
#include <vector>

namespace st = nalbora::setup;

namespace {

void write_block(const std::filesystem::path& file, std::int32_t form) {
    platform::Archive out = platform::Archive::storing();
    out << st::kBandWindowsMark << form << static_cast<std::int32_t>(2);
    st::SetupModel filled;
    filled.general_title = "Copper";
    filled.atoms.set_cell(0, 1, "Cu");
    const std::string dos = "# DOS\n-1.0 0.0\n0.0 1.5\n1.0 0.2\n";
    for (int w = 1; w <= 2; ++w) {
        out << ("cu" + std::to_string(w));
        st::StoreSetupRecord(out, w == 1 ? filled : st::SetupModel{});
        out << static_cast<std::int32_t>(w == 1 ? 1 : 0);
        if (w == 1) {
            out << "dos" << dos;
            if (form >= 2) {
                const std::uint64_t digest = platform::StoredBytesDigest(dos);
                out << static_cast<std::uint32_t>(digest & 0xFFFFFFFFu) << static_cast<std::uint32_t>(digest >> 32);
            }
            if (form >= 3) out << static_cast<std::int32_t>(0);
        }
    }
    const std::vector<std::uint8_t>& bytes = out.bytes();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        write_block(std::filesystem::path(seeds) / "two_windows.blk", 3);
        write_block(std::filesystem::path(seeds) / "form2.blk", 2);
        write_block(std::filesystem::path(seeds) / "form1.blk", 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Archive in = platform::Archive::loading(std::vector<std::uint8_t>(data, data + size));
    try {
        const st::BandWindowsHeader header = st::LoadBandWindowsHeader(in);
        for (std::int32_t k = 0; k < header.count; ++k) {
            const std::string title = in.read_string();
            st::SetupModel setup;
            st::LoadSetupRecord(in, setup);
            const std::vector<st::StoredResult> results = st::LoadStoredResults(in, header.form);
        }
    } catch (const platform::ArchiveError&) {
    }
    return 0;
}

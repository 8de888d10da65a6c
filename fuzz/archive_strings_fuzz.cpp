// The archive's string records, every prefix form and the wide form that is
// read into UTF-8, on memory and on a file alike: a record it cannot take
// is refused with ArchiveError, and both read the same strings.  The seeds
// (written into SORVANE_FUZZ_SEEDS when that is set) hold a narrow record of
// each prefix form and wide records with a surrogate pair and a long prefix.
#include "fuzz_support.h"
#include "platform/archive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> read_all(platform::Archive& in) {
    std::vector<std::string> texts;
    try {
        while (!in.at_end()) texts.push_back(in.read_string());
    } catch (const platform::ArchiveError&) {
        texts.push_back("<refused>");
    }
    return texts;
}

void write_seed(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        const std::filesystem::path folder(seeds);
        platform::Archive narrow = platform::Archive::storing();
        narrow << "short" << std::string(300, 'm') << std::string(70000, 'l');
        write_seed(folder / "narrow.arc", narrow.bytes());
        std::vector<std::uint8_t> wide = {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 0x34, 0xD8, 0x1E, 0xDD,
                                          0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
        for (int i = 0; i < 300; ++i) {
            wide.push_back(0xB1);
            wide.push_back(0x03);
        }
        write_seed(folder / "wide.arc", wide);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Archive memory = platform::Archive::loading(std::vector<std::uint8_t>(data, data + size));
    const auto from_memory = read_all(memory);
    const std::string path = fuzzing::write_input("strings.arc", data, size);
    platform::Archive file(path, platform::Archive::Mode::load);
    if (read_all(file) != from_memory) std::abort();  // the two readers disagree
    return 0;
}

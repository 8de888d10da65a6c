// The keyword layer every engine input file goes through: records, sections,
// items of every kind and the check for leftovers.
#include "fuzz_support.h"
#include "keyinput/read_char.h"

#include <complex>
#include <sstream>
#include <vector>

// Cuts the input into records and asks a ctrl section, its lmto subsection and then the whole file
// for fixed keywords, covering integer, real, complex, text and array items. The targets are
// reused between calls, so a later read may start from an earlier one's value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<zivazo::Record> records;
    std::istringstream in{std::string(fuzzing::as_text(data, size))};
    // At most 2000 records are kept, which bounds the work for one input; further lines are
    // dropped.
    for (std::string line; std::getline(in, line) && records.size() < 2000;) records.push_back(zivazo::make_record(line));
    fuzzing::run_reader([&] {
        zivazo::Section s = zivazo::open_section(records, "ctrl");
        int i = 0;
        double r = 0.0;
        std::vector<int> v(3);
        std::vector<std::complex<double>> z(2);
        std::string t(10, ' ');
        zivazo::READ_CHAR(s, "natom", i, "", zivazo::ItemMode::update);
        zivazo::READ_CHAR(s, "par0", r, "", zivazo::ItemMode::update);
        zivazo::READ_CHAR(s, "ndiv(:)", std::span<int>(v), "", zivazo::ItemMode::update);
        zivazo::READ_CHAR(s, "ek(:)", std::span<std::complex<double>>(z), "", zivazo::ItemMode::update);
        zivazo::READ_CHAR(s, "lift", t, 10, "", zivazo::ItemMode::update);
        zivazo::Section sub = zivazo::open_subsection(s, "lmto");
        zivazo::READ_CHAR(sub, "mqn(:)", std::span<int>(v), "", zivazo::ItemMode::write);
        // Comes after the ctrl items have been asked for, since it looks for what they left over.
        zivazo::READ_ERRR(s, "CTRL");
        zivazo::Section whole = zivazo::whole_file_section(records);
        zivazo::READ_CHAR(whole, "lmaxb", i, "");
    });
    return 0;
}

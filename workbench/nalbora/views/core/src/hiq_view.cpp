/*
 * Lists the sections of a hiq file and builds a data table of one of them over q-points and
 * frequencies. Both functions load the file themselves and pass over the tensor part in the same
 * way, so a position in the list of names is the section index the table builder expects. The
 * listing returns its error as text, with an empty text for success, while the builder throws a
 * Refusal inside build_guarded.
 */
#include "views/hiq_view.h"

#include "readers/hiq_reader.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

std::string section_title(const rd::HiqSection& s) {
    switch (s.part) {
        case rd::HiqPart::real: return "REHI";
        case rd::HiqPart::imaginary: return "IMHI";
        case rd::HiqPart::harmonic: return "HI-L " + s.label;
        case rd::HiqPart::tensor: return "IMTR";
    }
    return {};
}

}  // namespace

std::string hiq_sections(const std::string& path, std::vector<std::string>& names, int* nspin) {
    // The list is emptied before the load, so a failure leaves no old names behind. The spin count
    // is written only on success, and nspin may be null.
    names.clear();
    rd::HiqFile f;
    std::string why;
    if (rd::load_hiq_file(path, f, &why) != 0) return why;
    if (nspin) *nspin = f.nspin;
    for (const rd::HiqSection& s : f.sections)
        if (s.part != rd::HiqPart::tensor) names.push_back(section_title(s));
    return {};
}

Built<glemmar::CImportData> build_hiq_table(const std::string& path, const std::string& table_name,
                                            const HiqChoice& choice) {
    return build_guarded<glemmar::CImportData>([&] {
        rd::HiqFile f;
        std::string why;
        if (rd::load_hiq_file(path, f, &why) != 0) throw Refusal(why);
        // The choice counts the sections without the tensor part.
        std::vector<const rd::HiqSection*> summed;
        // The pointers refer into f.sections, which must not change while they are in use. With
        // the parts real, tensor, imaginary, choice 1 means the imaginary one.
        for (const rd::HiqSection& s : f.sections)
            if (s.part != rd::HiqPart::tensor) summed.push_back(&s);
        if (choice.section < 0 || choice.section >= static_cast<int>(summed.size())) throw Refusal("Section not selected.");
        // Spins count from 1, so a file with one spin accepts only the pair 1, 1.
        if (choice.s1 < 1 || choice.s1 > f.nspin || choice.s2 < 1 || choice.s2 > f.nspin)
            throw Refusal("The file " + path + " holds " + std::to_string(f.nspin) + " spin(s); choose a spin pair of them.");
        const rd::HiqSection& s = *summed[static_cast<std::size_t>(choice.section)];
        const auto points = static_cast<std::int64_t>(f.qpoints.size());
        const auto nw = static_cast<std::int64_t>(f.frequencies.size());
        // The layout is point number, q coordinates, then one column per frequency. Three
        // coordinates and 100 frequencies make 104 columns, with the first frequency in column 5.
        const std::int64_t columns = 1 + f.q_coordinates + nw;
        check_table_size(points, columns, "The data table " + table_name);
        auto table = new_table(table_name, points, columns);
        set_column(*table, 1, "q-point", 1, glemmar::kImportArgument);
        // There are three axis names, so q_coordinates must not exceed 3.
        static const char* const axes[] = {"q1", "q2", "q3"};
        for (int c = 0; c < f.q_coordinates; ++c) set_column(*table, 2 + c, axes[c], 1, glemmar::kImportFunction);
        for (std::int64_t j = 0; j < nw; ++j)
            set_column(*table, static_cast<int>(2 + f.q_coordinates + j),
                       section_title(s) + " w=" + number_text(f.frequencies[static_cast<std::size_t>(j)]) + " Ry", 1,
                       glemmar::kImportFunction);
        // Cells takes rows from 0 and columns from 1, while record_sum counts both frequency and
        // point from 1; hence the different offsets.
        for (int p = 0; p < points; ++p) {
            table->Cells->SetVal(p, 1, integer_text(p + 1));
            for (int c = 0; c < f.q_coordinates; ++c)
                table->Cells->SetVal(p, 2 + c, number_text(f.qpoints[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)]));
            for (int j = 0; j < nw; ++j)
                table->Cells->SetVal(p, 2 + f.q_coordinates + j, number_text(f.record_sum(s, j + 1, p + 1, choice.s1, choice.s2)));
        }
        return table;
    });
}

}  // namespace nalbora::views

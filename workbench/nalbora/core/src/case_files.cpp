/*
 * Lists the file extensions a case may own, without the leading dot, and deletes a case's files in
 * a directory by handing that list to the shared deletion routine.
 */
#include "nalbora/case_files.h"

namespace nalbora {

const std::vector<std::string>& case_extensions() {
    // Built on the first call and then returned by reference.
    static const std::vector<std::string> extensions = {
        "ctr", "log", "abr", "ini", "str", "hop", "hub", "scs", "scf", "hbr", "atm", "grp", "dos", "fat",
        "frs", "pot", "grf", "hpp", "hyb", "opt", "pnt", "chi", "flo", "out",
        // results waiting while a run recomputes them
        "dos.kept", "fat.kept", "frs.kept", "pot.kept", "grf.kept", "hyb.kept", "opt.kept", "chi.kept"};
    return extensions;
}

int delete_case_files(const std::filesystem::path& directory, std::string_view case_name) {
    return wbshared::delete_case_files(directory, case_name, case_extensions());
}

}  // namespace nalbora

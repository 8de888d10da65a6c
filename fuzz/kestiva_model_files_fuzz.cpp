// The correlated-electron workbench's readers of a model set-up's files
// (MDLFILE, IMWFILE, REWFILE): a file they cannot take is a failed read with
// its message, never a crash, and no count of the file sizes a table past
// what the file holds.
#include "fuzz_support.h"
#include "kestiva/model_files.h"
#include "platform/prompt.h"

#include <cstdlib>

namespace {

// Every message is answered as a user would, with its first button.
class Silent : public platform::Prompt {
public:
    platform::PromptAnswer Ask(std::string_view, platform::PromptKind kind, platform::PromptSeverity) override {
        switch (kind) {
            case platform::PromptKind::ok: return platform::PromptAnswer::ok;
            case platform::PromptKind::ok_cancel: return platform::PromptAnswer::ok;
            default: return platform::PromptAnswer::no;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Silent silent;
    const platform::ScopedPrompt answers(silent);
    const std::string path = fuzzing::write_input("case.mdl", data, size);
    kestiva::ModelSetup setup;
    (void)kestiva::ReadMdlFile(path, setup);
    // A level is a section of the file: never more levels than lines.
    if (setup.levels.size() > size + 1) std::abort();
    kestiva::ModelSetup grid;
    (void)kestiva::ReadImwFile(path, grid);
    (void)kestiva::ReadRewFile(path, grid);
    return 0;
}

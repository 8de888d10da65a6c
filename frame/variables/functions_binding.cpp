// Binding of execute texts to library entries and programs, restricted to
// the installation's folders and the folders the user allowed.
#include "frame/functions_binding.h"

#include "lorvex/conversions.h"
#include "lorvex/text_split.h"
#include "platform/child_process.h"
#include "platform/dynamic_library.h"
#include "platform/ui/profile_settings.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Takes its argument by value because the conversion works in place; the caller's string stays as
// it was.
std::string lower(std::string text) {
    lorvex::ConvertToLowCase(text);
    return text;
}

// The size test has to come first: with a shorter text the unsigned subtraction would wrap around.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A folder in a comparable form: absolute, normal, lower case.
std::string folder_key(const fs::path& folder) {
    // The folder need not exist, as weakly_canonical resolves the part that does, symbolic links
    // included, and normalizes the rest. If that fails, the key falls back on the purely textual
    // normal form.
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) full = folder.lexically_normal();
    std::string text = full.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return lower(text);
}

// The folders to search for a name: all of them for a bare name, otherwise
// those equal to the name's folder.
std::vector<fs::path> search_folders(const fs::path& named, const std::vector<fs::path>& allowed) {
    // A bare name such as "calc" is looked for in all the allowed folders, in their order. With a
    // folder part, only allowed folders with the same key remain, so an empty result means that
    // the named folder is not allowed; the callers report it that way.
    if (!named.has_parent_path()) return allowed;
    const std::string key = folder_key(named.parent_path());
    std::vector<fs::path> folders;
    for (const fs::path& folder : allowed)
        if (folder_key(folder) == key) folders.push_back(folder);
    return folders;
}

// The names must be passed in lower case, since each file name is lowered before the comparison.
// Earlier folders win; within one folder the order of the directory listing decides, not the order
// of the names. A folder that cannot be opened sets the error code, which ends its loop, and the
// search goes on with the next.
std::optional<fs::path> find_in(const std::vector<fs::path>& folders, const std::vector<std::string>& names,
                                bool executable) {
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = lower(it->path().filename().string());
            bool match = false;
            for (const std::string& wanted : names) match = match || name == wanted;
            if (!match || !it->is_regular_file(error)) continue;
            // A program file without execute permission is passed over, so that a usable one in a
            // later folder can still be found.
            if (executable && ::access(it->path().c_str(), X_OK) != 0) continue;
            // The path is returned as spelled on disk, not in lower case, because it is used to
            // open the file.
            return it->path();
        }
    }
    return std::nullopt;
}

// BindExecuteText recognizes a refusal by the word "allowed" in this text. Reworded without it,
// the reason would no longer be added to the message for programs.
std::string not_allowed(const char* what, const std::string& name, const char* installationFolder) {
    return std::string("The ") + what + " " + name + " is not in the installation's " + installationFolder +
           " folder nor in a folder allowed in the settings (section \"" + ALLOWED_FUNCTION_DIRS_SECTION +
           "\", value \"" + ALLOWED_FUNCTION_DIRS_ENTRY + "\").";
}

// Folder names of stored projects may be written with backslashes; they
// name the same folders as with '/'.
fs::path as_path(std::string name) {
    // Without this, "tools\calc.exe" would be one long file name here and its folder part would go
    // unnoticed.
    std::replace(name.begin(), name.end(), '\\', '/');
    return fs::path(name);
}

std::string format_argument(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // with a decimal point whatever the locale: 0.1 gives "0.1". The 64 characters are ample for
    // that form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Splits at colons, trims blanks and tabs around each part and drops empty parts, keeping the
// order: " /opt/a : :/b" gives "/opt/a" and "/b". An empty value gives no folders.
std::vector<fs::path> SplitAllowedFolders(const std::string& value) {
    std::vector<fs::path> folders;
    std::size_t start = 0;
    while (start <= value.size()) {
        // The last part has no colon behind it, so its end is the text's size; start then becomes
        // size + 1 and ends the loop.
        const std::size_t end = std::min(value.find(':', start), value.size());
        std::string part = value.substr(start, end - start);
        const std::size_t first = part.find_first_not_of(" \t");
        const std::size_t last = part.find_last_not_of(" \t");
        if (first != std::string::npos) folders.emplace_back(part.substr(first, last - first + 1));
        start = end + 1;
    }
    return folders;
}

FunctionFolders FunctionFolders::WithAllowed(const std::vector<fs::path>& allowed) {
    FunctionFolders folders;
    // The installation's own folder goes in first, so for a bare name its file is preferred to one
    // of the same name in an allowed folder.
    folders.libraryDirs.push_back(platform::module_directory());
    folders.programDirs.push_back(platform::program_directory());
    for (const fs::path& folder : allowed) {
        folders.libraryDirs.push_back(folder);
        folders.programDirs.push_back(folder);
    }
    return folders;
}

FunctionFolders FunctionFolders::FromSettings() {
    const platform::ui::ProfileSettings settings;
    return WithAllowed(
        SplitAllowedFolders(settings.GetProfileString(ALLOWED_FUNCTION_DIRS_SECTION, ALLOWED_FUNCTION_DIRS_ENTRY)));
}

// The key serves for recognizing and comparing texts. It has lost upper case and blanks, so entry
// names and program arguments have to be taken from the original text.
std::string ExecuteKey(const std::string& executeText) {
    std::string key = executeText;
    lorvex::ConvertToLowCase(key);
    lorvex::RemoveBlanksAndContinuations(key);
    return key;
}

// "Foo.DLL", "foo.so" and "foo" all come down to the stem "foo", which is then looked for as
// foo.so or foo.dll. A project that names a .dll can therefore bind to the .so. The problem text
// is set only when nothing is returned.
std::optional<fs::path> ResolveFunctionLibrary(const std::string& name, const FunctionFolders& folders,
                                               std::string& problem) {
    const fs::path named = as_path(name);
    std::string stem = lower(named.filename().string());
    if (ends_with(stem, ".dll"))
        stem.resize(stem.size() - 4);
    else if (ends_with(stem, ".so"))
        stem.resize(stem.size() - 3);
    // A name that ends in a slash has an empty file name, and ".dll" alone leaves an empty stem;
    // neither can be searched for.
    if (stem.empty() || stem == "." || stem == "..") {
        problem = "\"" + name + "\" does not name a library.";
        return std::nullopt;
    }
    const std::vector<fs::path> searched = search_folders(named, folders.libraryDirs);
    if (searched.empty()) {
        problem = not_allowed("library", name, "lib/sorvane/");
        return std::nullopt;
    }
    if (auto found = find_in(searched, {stem + ".so", stem + ".dll"}, false)) return found;
    problem = "Cannot find the library " + name + ".";
    return std::nullopt;
}

// Works like ResolveFunctionLibrary, but takes off only ".exe", accepts the stem with or without
// it and requires execute permission: "Calc.exe" finds calc as well as calc.exe.
std::optional<fs::path> ResolveFunctionProgram(const std::string& word, const FunctionFolders& folders,
                                               std::string& problem) {
    const fs::path named = as_path(word);
    std::string stem = lower(named.filename().string());
    if (ends_with(stem, ".exe")) stem.resize(stem.size() - 4);
    if (stem.empty() || stem == "." || stem == "..") {
        problem = "\"" + word + "\" does not name a program.";
        return std::nullopt;
    }
    const std::vector<fs::path> searched = search_folders(named, folders.programDirs);
    if (searched.empty()) {
        problem = not_allowed("program", word, "bin/");
        return std::nullopt;
    }
    if (auto found = find_in(searched, {stem, stem + ".exe"}, true)) return found;
    problem = "Cannot find the program " + word + ".";
    return std::nullopt;
}

namespace {

// The map is created on first use and keeps its libraries loaded until the process ends. Entry
// addresses held in bindings depend on this: removing an element here would leave them dangling.
std::map<fs::path, std::unique_ptr<platform::DynamicLibrary>>& loaded_libraries() {
    static std::map<fs::path, std::unique_ptr<platform::DynamicLibrary>> libraries;
    return libraries;
}

}  // namespace

// A library is loaded once per path, and later calls return the same object, which the map owns. A
// failed load is not recorded, so the next call tries again.
void* LoadFunctionLibrary(const fs::path& module, std::string& problem) {
    auto& libraries = loaded_libraries();
    auto found = libraries.find(module);
    if (found == libraries.end()) {
        auto library = std::make_unique<platform::DynamicLibrary>();
        if (!library->load(module)) {
            problem = "Cannot load the library " + module.string() + ": " + library->error_text();
            return nullptr;
        }
        found = libraries.emplace(module, std::move(library)).first;
    }
    return found->second.get();
}

// Looks only among libraries already loaded and gives null for others, so LoadFunctionLibrary has
// to succeed for the same path first.
void* FunctionLibrarySymbol(const fs::path& module, const std::string& name) {
    auto& libraries = loaded_libraries();
    const auto found = libraries.find(module);
    return found == libraries.end() ? nullptr : found->second->symbol(name);
}

// Quotes group blanks into a word and are themselves dropped: "my calc.exe" -a "" gives the three
// words my calc.exe, -a and an empty one. A quote left open runs to the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word as begun even if nothing follows inside the quotes; otherwise an empty
            // quoted argument would be lost.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// The test for ".dll" comes first, so a text containing both endings is taken as a library. A
// library binding gets its kind only after its entry is found, while a program binding has it from
// the start and shows failure by an empty programPath and a problem text.
ZorbelBinding BindExecuteText(const std::string& executeText, const FunctionFolders& folders) {
    ZorbelBinding binding;
    const std::string key = ExecuteKey(executeText);
    const std::size_t dll = key.find(".dll");
    if (dll != std::string::npos) {
        binding.libraryFile = key.substr(0, dll + 4);
        const auto module = ResolveFunctionLibrary(binding.libraryFile, folders, binding.problem);
        if (!module || !LoadFunctionLibrary(*module, binding.problem)) return binding;
        // The entry is cut from the original spelling with only blanks and continuations removed,
        // because symbol names are case-sensitive: "My.dll (Foo)" gives the library "my.dll" and
        // the entry "Foo".
        std::string stripped = executeText;
        lorvex::RemoveBlanksAndContinuations(stripped);
        const std::size_t open = stripped.find('(');
        const std::size_t close = stripped.find(')');
        // The order of the parentheses matters too: with ")" before "(" the length computed below
        // would wrap around.
        if (open == std::string::npos || close == std::string::npos || close < open) {
            binding.problem = "The execute text \"" + executeText + "\" names no entry between \"(\" and \")\".";
            return binding;
        }
        const std::string entry = stripped.substr(open + 1, close - open - 1);
        void* address = entry.empty() ? nullptr : FunctionLibrarySymbol(*module, entry);
        if (!address) {
            binding.problem = "The library " + binding.libraryFile + " has no entry \"" + entry + "\".";
            return binding;
        }
        binding.kind = ZORBEL_LIBRARY_ENTRY;
        binding.libraryPath = *module;
        binding.entry = reinterpret_cast<zorbel::ZorbelEntryFn*>(address);
        return binding;
    }
    if (key.find(".exe") != std::string::npos) {
        binding.kind = ZORBEL_PROGRAM;
        binding.programCommand = executeText;
        std::vector<std::string> words = SplitCommandLine(executeText);
        if (words.empty()) {
            binding.problem = "Cannot execute " + executeText;
            return binding;
        }
        std::string reason;
        const auto program = ResolveFunctionProgram(words.front(), folders, reason);
        if (!program) {
            // The plain message names the command; a refusal also says why.
            binding.problem = "Cannot execute " + executeText;
            if (reason.find("allowed") != std::string::npos) binding.problem += "\n" + reason;
            return binding;
        }
        binding.programPath = *program;
        // The words after the program are fixed arguments; RunFunctionProgram puts the numbers of
        // each call behind them.
        binding.programArguments.assign(words.begin() + 1, words.end());
        return binding;
    }
    binding.kind = ZORBEL_PLAIN_TEXT;
    binding.plainText = executeText;
    binding.problem = "The execute text \"" + executeText + "\" names no library entry and no program.";
    return binding;
}

// Returns 1 and sets the result on success; otherwise returns 0 with an error text and leaves the
// result untouched.
int RunFunctionProgram(const ZorbelBinding& binding, const double* arguments, int count, double* result,
                       std::string& error) {
    // An empty path covers programs that were not resolved as well as bindings of another kind;
    // the reason noted while binding is passed on.
    if (binding.programPath.empty()) {
        error = binding.problem;
        return 0;
    }
    std::vector<std::string> argv = binding.programArguments;
    // For "calc.exe -m" called with 2 and 0.5 the program receives -m 2 0.5.
    for (int k = 0; k < count; ++k) argv.push_back(format_argument(arguments[k]));
    platform::ChildProcess child;
    try {
        child.start(binding.programPath, argv);
    } catch (const platform::ChildProcessError&) {
        error = "Cannot execute " + binding.programCommand;
        return 0;
    }
    // The output is read to its end before waiting, since a child that writes more than a pipe
    // holds would block and never exit.
    const std::string output = child.read_all();
    const platform::ExitStatus status = child.wait();
    const std::size_t first = output.find_first_not_of(" \t\r\n");
    double value = 0.0;
    bool read = false;
    if (status.success() && first != std::string::npos) {
        // Only the first value counts, so "3.5, 7" gives 3.5. If nothing follows the number, end
        // is npos and substr simply takes the rest.
        const std::size_t end = output.find_first_of(" \t\r\n,", first);
        read = lorvex::CString_to_DblVal(output.substr(first, end - first), value) != 0;
    }
    if (!read) {
        error = "Cannot find data after executing " + binding.programCommand;
        return 0;
    }
    *result = value;
    return 1;
}

#pragma once
// How a special function's execute text is bound and run.
//
// The key of an execute text is the text in lower case without blanks,
// carriage returns and line feeds.
//  - A key that contains ".dll" names a library entry: the library file is
//    the key up to and including the first ".dll", the entry the text
//    between the first "(" and the first ")" (blanks removed, letter case
//    kept): "Zorbels.dll(HeadSphBes)".
//  - Otherwise a key that contains ".exe" names a program: the execute text
//    as written is its command line ("Fun.exe", "tools/fun.exe -q").
//  - Anything else is plain text and computes nothing.
//
// Where libraries and programs may come from.  A logical library name
// "X.dll" is the module X.so, a program "X.exe" the program x, looked up
// without regard to letter case: first in the installation (lib/sorvane/
// for libraries, bin/ for programs), then in the folders the user allowed
// in the settings: section "Settings", value "szAllowedFunctionDirs", the
// folders separated by ":" as in PATH (a ";" would start a comment in the
// INI file).  A name with a folder ('/' or a backslash between the
// parts) must name the installation's folder or an allowed one.  Anything else is refused, with
// a message that names it; nothing is ever run through a shell.
//
// A program function receives its argument values as further command-line
// arguments (shortest round-trip decimal text each) and answers with its
// value as the first number it writes to standard output; a program that
// writes no number, or ends with a non-zero status, has failed.

#include "zorbel/zorbels_abi.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* ALLOWED_FUNCTION_DIRS_SECTION = "Settings";
inline constexpr const char* ALLOWED_FUNCTION_DIRS_ENTRY = "szAllowedFunctionDirs";

// Binding kinds.
inline constexpr int ZORBEL_UNBOUND = -1;
inline constexpr int ZORBEL_PLAIN_TEXT = 1;
inline constexpr int ZORBEL_LIBRARY_ENTRY = 2;
inline constexpr int ZORBEL_PROGRAM = 3;

// The folders functions may come from: the installation's first.
struct FunctionFolders {
    std::vector<std::filesystem::path> libraryDirs;
    std::vector<std::filesystem::path> programDirs;

    // The installation's lib/sorvane/ and bin/, then the allowed folders of
    // the settings.
    static FunctionFolders FromSettings();
    // The installation's folders, then the given ones.
    static FunctionFolders WithAllowed(const std::vector<std::filesystem::path>& allowed);
};

// The allowed folders of the settings value ("" gives none).
std::vector<std::filesystem::path> SplitAllowedFolders(const std::string& value);

struct ZorbelBinding {
    int kind = ZORBEL_UNBOUND;
    std::string libraryFile;                 // kind 2: the lower-case library name of the text
    std::filesystem::path libraryPath;       // kind 2: the module that was loaded
    zorbel::ZorbelEntryFn* entry = nullptr;  // kind 2
    std::string programCommand;              // kind 3: the command line as written
    std::filesystem::path programPath;       // kind 3: the program it starts
    std::vector<std::string> programArguments;  // kind 3: the command's own arguments
    std::string plainText;                   // kind 1
    // Why the text is unbound (kind -1), or why it cannot be run.
    std::string problem;
};

// The key of an execute text.
std::string ExecuteKey(const std::string& executeText);

// Binds an execute text; libraries are loaded once and stay loaded.
ZorbelBinding BindExecuteText(const std::string& executeText, const FunctionFolders& folders);

// The module a library name stands for ("zorbels.dll", "dir/x.dll", or a
// path of a module file); nullopt with the reason when it is not found or
// not in an allowed folder.
std::optional<std::filesystem::path> ResolveFunctionLibrary(const std::string& name, const FunctionFolders& folders,
                                                            std::string& problem);
// The program the first word of a command stands for.
std::optional<std::filesystem::path> ResolveFunctionProgram(const std::string& word, const FunctionFolders& folders,
                                                            std::string& problem);

// Loads a module once per process (never unloaded); null with the reason.
void* LoadFunctionLibrary(const std::filesystem::path& module, std::string& problem);
// An exported symbol of a module loaded by LoadFunctionLibrary, or null.
void* FunctionLibrarySymbol(const std::filesystem::path& module, const std::string& name);

// Runs a program function: 1 with the result, 0 with the reason in error.
int RunFunctionProgram(const ZorbelBinding& binding, const double* arguments, int count, double* result,
                       std::string& error);

// Splits a command line into words at blanks; double quotes group blanks.
std::vector<std::string> SplitCommandLine(const std::string& command);

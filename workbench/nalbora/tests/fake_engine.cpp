// A stand-in for the engine in the run tests: it takes the engine's one
// argument of six '|'-separated fields, reads the control file, prints lines
// slowly and behaves as FAKE_ENGINE asks:
//   "slow"     prints numbered lines every 20 ms for up to 20 s, honours the
//              abort file (deletes it, prints " Aborted.", exits 0)
//   "deaf"     as slow, but never looks at the abort file
//   "brief"    as slow, but ends by itself after 40 lines (exit 0)
//   "late"     as slow, but takes the abort file only 600 ms after it came
//   "scf"      prints a few lines, writes case.scf and case.hbr, exits 0
//   "unconverged"  as scf, but stops at its iteration bound: exits 3
//   "partial"  prints "first" and then "last words" without a line end
//   "crlf"     prints lines ended by CR LF, one split across writes
//   "fail"     prints one line and exits 1
//   "result"   adds a data section to the task file case.<runmode>, exits 0
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '|') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

void say(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::vector<std::string> f = split(argv[1]);
    if (f.size() != 6) return 2;
    std::ifstream control(f[3]);
    std::string case_name, inpinfo, runmode;
    std::getline(control, case_name);
    std::getline(control, inpinfo);
    std::getline(control, runmode);
    const char* mode_env = std::getenv("FAKE_ENGINE");
    const std::string mode = mode_env ? mode_env : "slow";
    say(" fake engine for " + case_name + " " + runmode + " pid " + std::to_string(getpid()) + "\n");
    say(" cwd " + std::filesystem::current_path().string() + "\n");
    if (mode == "partial") {
        say(" first\n last words");
        return 0;
    }
    if (mode == "crlf") {
        say(" one\r\n tw");
        pause_ms(50);
        say("o\r");
        pause_ms(50);
        say("\n a\rb\r\n");
        return 0;
    }
    if (mode == "result") {
        std::ofstream(f[0] + case_name + "." + runmode, std::ios::app) << "<SECTION=DATA>\n new result\n";
        say(" result written\n");
        return 0;
    }
    if (mode == "fail") {
        say(" Run mode " + runmode + " is not available in this build.\n");
        return 1;
    }
    if (mode == "scf" || mode == "unconverged") {
        for (int k = 1; k <= 3; ++k) {
            say(" iteration " + std::to_string(k) + "\n");
            pause_ms(20);
        }
        std::ofstream(f[0] + case_name + ".scf") << "<FILE=SCFFILE,INPUT=MODERN>\n new density\n";
        // The correlated-electron file comes back as it went in (a set-up
        // without one gets a marker text).
        const std::string hub = f[0] + case_name + ".hub";
        if (std::filesystem::exists(hub))
            std::filesystem::copy_file(hub, f[0] + case_name + ".hbr", std::filesystem::copy_options::overwrite_existing);
        else
            std::ofstream(f[0] + case_name + ".hbr") << "new hubbard\n";
        if (mode == "unconverged") {
            say(" not converged\n");
            return 3;
        }
        say(" converged\n");
        return 0;
    }
    int late = 30;  // passes of 20 ms
    const int last = mode == "brief" ? 40 : 1000;
    for (int k = 1; k <= last; ++k) {
        say(" line " + std::to_string(k) + "\n");
        if (mode == "late" && std::filesystem::exists(f[5]) && --late > 0) {
            pause_ms(20);
            continue;
        }
        if (mode != "deaf" && std::filesystem::exists(f[5])) {
            std::filesystem::remove(f[5]);
            say(" Aborted.\n");
            return 0;
        }
        pause_ms(20);
    }
    return 0;
}

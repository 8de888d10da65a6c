// A stand-in for the model engine in the run tests: it takes the engine's
// one argument of six '|'-separated fields, reads the control file (set-up
// name, "mdl", "imw" or "Rew"), prints LF-ended lines and behaves as
// FAKE_ENGINE asks:
//   "result"       (default) replaces the grid file by a result file of two
//                  levels and two spins and exits 0
//   "unconverged"  the same, but the loop stopped at its iteration bound:
//                  exits 3
//   "fail"         prints one line and exits 1, leaving the grid file
//   "slow"         prints numbered lines every 20 ms for up to 20 s and
//                  honours the abort file (deletes it, prints " Aborted.",
//                  exits 0)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spectral_file.h"

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '|')
            fields.emplace_back();
        else
            fields.back() += c;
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
    std::string name, inpinfo, runmode;
    std::getline(control, name);
    std::getline(control, inpinfo);
    std::getline(control, runmode);
    const char* mode_env = std::getenv("FAKE_ENGINE");
    const std::string mode = mode_env ? mode_env : "result";
    say(" fake engine for " + name + " " + inpinfo + " " + runmode + " pid " + std::to_string(getpid()) + "\n");
    if (mode == "fail") {
        say(" <MDLFILE> format not recognized!\n");
        return 1;
    }
    if (mode == "slow") {
        for (int k = 1; k <= 1000; ++k) {
            say(" line " + std::to_string(k) + "\n");
            if (std::filesystem::exists(f[5])) {
                std::filesystem::remove(f[5]);
                say(" Aborted.\n");
                return 0;
            }
            pause_ms(20);
        }
        return 0;
    }
    const bool imaginary = runmode == "imw";
    const std::string result = f[0] + name + (imaginary ? ".imw" : ".rew");
    std::filesystem::remove(result);
    say(" " + result + " DELETED !\n");
    kestiva::readers::testing::SpectralFileShape shape;
    shape.imaginary = imaginary;
    shape.nrep = 2;
    shape.nspin = 2;
    shape.lrep = {3, 2};
    shape.nlast = 10;
    shape.first = imaginary ? 0.0314159 : -2.5;
    shape.last = imaginary ? 6.3146 : 2.5;
    kestiva::readers::testing::write_text(result, kestiva::readers::testing::spectral_text(shape));
    say(mode == "unconverged" ? " not converged\n" : " converged\n");
    return mode == "unconverged" ? 3 : 0;
}

// The options of the energy-window tasks (density of states, Green function,
// hybridisation function, optics, susceptibility) and their task files:
// a window of energies or frequencies, its number of points and the k-mesh
// divisions.  The values are kept as the texts the user typed; the limits
// are shown in Ry or eV and always written in Ry.
#pragma once

#include <filesystem>
#include <string>

namespace nalbora {

enum class EnergyFamily { dos, green_function, hybridization, optics, susceptibility };

// 1/13.6058 and 13.6058: Ry <-> eV.
inline constexpr double RY_PER_EV = 0.07349806700083787;
inline constexpr double EV_PER_RY = 13.6058;

struct EnergyWindowKeys {
    const char* identifier;      // "DOSFILE"
    const char* points_key;      // " nEnrDos = "
    const char* points_read;     // "nenrdos"
    const char* lower_key;       // "EminDos = "
    const char* lower_read;
    const char* upper_key;
    const char* upper_read;
    const char* default_points;  // "50"
    const char* warning;         // "DosFile is not recognized by the framework."
};

const EnergyWindowKeys& energy_window_keys(EnergyFamily family);

class EnergyWindowTask {
public:
    explicit EnergyWindowTask(EnergyFamily family);

    EnergyFamily family() const { return family_; }
    const EnergyWindowKeys& keys() const { return energy_window_keys(family_); }

    // The fields as typed; unit 0 Ry, 1 eV.
    std::string points, lower, upper, divisions;
    int unit = 0;

    void SetDefaults();
    // The limit in Ry; false when the field holds no number.
    bool GetLowerLimit(double& ry) const;
    bool GetUpperLimit(double& ry) const;
    void SetLowerLimit(double ry);
    void SetUpperLimit(double ry);
    void OnUnitRy();
    void OnUnitEv();

    // Empty when every field fits; otherwise the message that names the
    // first field that does not.
    std::string Problem() const;
    // Replaces the task file with the control part; throws
    // platform::FileError naming the file when it cannot be written, and
    // std::runtime_error with Problem() (writing nothing) when a field
    // does not fit.
    void WriteTaskFile(const std::filesystem::path& file) const;
    // Reads a task file back; 1 on success, 0 after its messages.
    int ReadTaskFile(const std::filesystem::path& file);

private:
    EnergyFamily family_;
};

}  // namespace nalbora

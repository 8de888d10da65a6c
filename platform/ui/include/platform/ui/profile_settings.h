#pragma once
// Per-user settings in place of the registry under the company key "Brask":
// an INI file kept by QSettings (organisation "Brask", application
// "Sorvane"), under $XDG_CONFIG_HOME/Brask/Sorvane.ini.  Registry sections
// are INI groups and value names are kept unchanged.  Value names carry
// their type in a prefix: "sz" texts, "n" counts, "i" integers, "clr"
// colour components (integers); values read with the other type give the
// default.  Every write reaches the file at once.

#include <QByteArray>

#include <string>
#include <string_view>

namespace platform::ui {

inline constexpr const char* SETTINGS_ORGANIZATION = "Brask";
inline constexpr const char* SETTINGS_APPLICATION = "Sorvane";

class ProfileSettings {
public:
    ProfileSettings();
    ~ProfileSettings();
    ProfileSettings(const ProfileSettings&) = delete;
    ProfileSettings& operator=(const ProfileSettings&) = delete;

    // The integer stored under section/entry; the default when it is
    // absent or not an integer.
    int GetProfileInt(std::string_view section, std::string_view entry, int default_value) const;
    // The text stored under section/entry; the default when absent.
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view default_value = {}) const;
    // Raw bytes (bar layouts); empty when absent.
    QByteArray GetProfileBinary(std::string_view section, std::string_view entry) const;

    // False when the settings file could not be written.
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
    bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
    bool WriteProfileBinary(std::string_view section, std::string_view entry, const QByteArray& value);

    bool HasEntry(std::string_view section, std::string_view entry) const;
    // Removes one entry, or the whole section.
    bool RemoveEntry(std::string_view section, std::string_view entry);
    bool RemoveSection(std::string_view section);

    // The settings file in use.
    std::string FileName() const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace platform::ui

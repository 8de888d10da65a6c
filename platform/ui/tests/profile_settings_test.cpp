/*
 * Checks that settings written through ProfileSettings reach an INI file and come back unchanged,
 * and that absent or unfit values give the caller's default. Tests in one run share a single file,
 * and one of them replaces it whole, so no test may rely on entries left by another. Round trips
 * write with one object and read with a second, so that the values have to pass through the file.
 */
#include "platform/ui/profile_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using platform::ui::ProfileSettings;

// The test main points XDG_CONFIG_HOME at a fresh folder.
std::filesystem::path ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }

// A file that cannot be opened gives an empty string, so the searches in the caller fail and print
// it.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProfileSettings, LivesUnderTheCompanyKeyInTheConfigFolder) {
    ProfileSettings settings;
    EXPECT_EQ(std::filesystem::path(settings.FileName()), ConfigHome() / "Brask" / "Sorvane.ini");
    ASSERT_TRUE(settings.WriteProfileInt("Settings", "iMainWndLastStatus", 3));
    ASSERT_TRUE(settings.WriteProfileString("Settings", "szTmpDir", "/tmp/work/"));
    // Read while `settings` is still alive, so the writes must have reached the disk without
    // waiting for its destructor.
    const std::string text = ReadFile(settings.FileName());
    EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
    EXPECT_NE(text.find("iMainWndLastStatus=3"), std::string::npos) << text;
}

TEST(ProfileSettings, IntegersRoundTrip) {
    const int values[] = {0, 1, -1, 57616, INT_MAX, INT_MIN};
    {
        // The block ends this object before the reader below is made.
        ProfileSettings settings;
        int k = 0;
        for (int value : values) ASSERT_TRUE(settings.WriteProfileInt("ToolBars", "iToolBar" + std::to_string(++k), value));
    }
    ProfileSettings reread;  // a new object reads the file
    int k = 0;
    // The counter restarts at 0 so both loops build the same names: 57616, the fourth value, is
    // iToolBar4 in each. The default of -7 is not among the values, so a missing entry cannot pass
    // for a stored one.
    for (int value : values) EXPECT_EQ(reread.GetProfileInt("ToolBars", "iToolBar" + std::to_string(++k), -7), value);
}

TEST(ProfileSettings, TextsRoundTripUnchanged) {
    // Texts that an INI file could easily mangle.
    const std::string texts[] = {
        "",
        "empty",
        "/home/user/My Projects/",
        "C:\\Program Files\\Sorvane\\",
        "a, b, c",
        "\"quoted\"",
        "key = value; comment",
        "  leading and trailing  ",
        "@Invalid()",
        "[Section]",
        "line one\nline two",
        "\xce\xb1\xce\xb2 Greek",
        "100%",
    };
    {
        ProfileSettings settings;
        int k = 0;
        for (const std::string& text : texts)
            ASSERT_TRUE(settings.WriteProfileString("Recent File List", "File" + std::to_string(++k), text));
    }
    ProfileSettings reread;
    int k = 0;
    for (const std::string& text : texts)
        EXPECT_EQ(reread.GetProfileString("Recent File List", "File" + std::to_string(++k), "default"), text);
}

TEST(ProfileSettings, BinaryRoundTrip) {
    QByteArray bytes;
    // All 256 byte values, including zero, line breaks and quotes, which a text format has to
    // escape.
    for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
    {
        ProfileSettings settings;
        ASSERT_TRUE(settings.WriteProfileBinary("BarStates", "State", bytes));
    }
    EXPECT_EQ(ProfileSettings().GetProfileBinary("BarStates", "State"), bytes);
}

TEST(ProfileSettings, AbsentOrMistypedValuesGiveTheDefault) {
    ProfileSettings settings;
    EXPECT_EQ(settings.GetProfileInt("Nowhere", "nDll", -1), -1);
    EXPECT_EQ(settings.GetProfileString("Nowhere", "szName", "fallback"), "fallback");
    // Reading with a default must not create the entry.
    EXPECT_FALSE(settings.HasEntry("Nowhere", "nDll"));
    ASSERT_TRUE(settings.WriteProfileString("Mixed", "nDll", "three"));
    // The entry exists but is no number, so the default is returned; " 12 " below is accepted
    // because surrounding blanks are ignored.
    EXPECT_EQ(settings.GetProfileInt("Mixed", "nDll", -1), -1);
    ASSERT_TRUE(settings.WriteProfileString("Mixed", "nCount", " 12 "));
    EXPECT_EQ(settings.GetProfileInt("Mixed", "nCount", -1), 12);
}

TEST(ProfileSettings, HandWrittenTextsWithCommasAreReadAsTexts) {
    // The settings file is plain text that users edit.  An unquoted value
    // with commas is a list to the INI reader; as a text it must not come
    // back empty.
    const std::string file = ProfileSettings().FileName();
    // The folder may not exist yet when this test runs alone.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // Opening the stream truncates the file, dropping earlier entries. The temporary stream is
    // closed at the end of the statement, before the settings object is made.
    std::ofstream(file) << "[Settings]\nszRecentWspDir=/home/u/Bands, Copper/\nszTmpDir=/tmp/plain/\n";
    ProfileSettings settings;
    EXPECT_EQ(settings.GetProfileString("Settings", "szRecentWspDir"), "/home/u/Bands, Copper/");
    EXPECT_EQ(settings.GetProfileString("Settings", "szTmpDir"), "/tmp/plain/");
}

TEST(ProfileSettings, NamesWithSeparatorsStayInTheirSection) {
    // A '/' in a name must not open another section.
    ProfileSettings settings;
    ASSERT_TRUE(settings.WriteProfileString("Paths", "a/b", "slash"));
    ASSERT_TRUE(settings.WriteProfileString("Paths", "a\\b", "backslash"));
    // Both names are written before either is read: if the two separators were mapped to the same
    // character, the second write would have replaced "slash".
    EXPECT_EQ(settings.GetProfileString("Paths", "a/b"), "slash");
    EXPECT_EQ(settings.GetProfileString("Paths", "a\\b"), "backslash");
    EXPECT_FALSE(settings.HasEntry("a", "b"));
}

TEST(ProfileSettings, RemovingEntriesAndSections) {
    ProfileSettings settings;
    ASSERT_TRUE(settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 2));
    ASSERT_TRUE(settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Nalbora.dll"));
    ASSERT_TRUE(settings.WriteProfileInt("Other", "nKeep", 1));
    // Removing one entry must leave its neighbour in the section, and removing the section must
    // leave "Other" alone.
    ASSERT_TRUE(settings.RemoveEntry("Default Configuration", "nSorvaneDll"));
    EXPECT_FALSE(settings.HasEntry("Default Configuration", "nSorvaneDll"));
    EXPECT_TRUE(settings.HasEntry("Default Configuration", "szSorvaneDll1"));
    ASSERT_TRUE(settings.RemoveSection("Default Configuration"));
    // A second object confirms that the removal was stored, while the first one is still alive.
    ProfileSettings reread;
    EXPECT_FALSE(reread.HasEntry("Default Configuration", "szSorvaneDll1"));
    EXPECT_EQ(reread.GetProfileInt("Other", "nKeep", 0), 1);
}

}  // namespace

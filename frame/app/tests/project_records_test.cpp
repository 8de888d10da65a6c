// The project file's header and the variables block's list of properties
// dialogs, read into records before anything is mounted or opened: what is
// read back, and the damaged files that are refused (a cut header, counts
// beyond the bytes that follow, a foreign signature), also through the
// frame with a real saved project.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/project_records.h"
#include "frame/variables_properties.h"
#include "frame/variables_table.h"
#include "frame_fixture.h"
#include "platform/archive.h"

namespace {

using Status = ProjectHeaderRead::Status;

std::vector<std::uint8_t> Header(const std::string& signature, const std::string& configuration, std::int32_t count,
                                 const std::vector<std::string>& libraries) {
    platform::Archive out = platform::Archive::storing();
    out << signature << configuration << count;
    for (const std::string& library : libraries) out << library;
    return out.bytes();
}

ProjectHeaderRead Read(std::vector<std::uint8_t> bytes) {
    platform::Archive in = platform::Archive::loading(std::move(bytes));
    return ReadProjectHeader(in);
}

TEST(ProjectHeaderTest, ReadsTheHeaderAndStopsAtTheFirstPluginBlock) {
    std::vector<std::uint8_t> bytes = Header(SORVANE_PROJECT_SIGNATURE, "Mine", 2, {"Trevik.dll", "Nalbora.dll"});
    bytes.push_back(0x2a);  // the first plug-in's block
    platform::Archive in = platform::Archive::loading(bytes);
    const ProjectHeaderRead read = ReadProjectHeader(in);
    ASSERT_EQ(read.status, Status::read) << read.reason;
    EXPECT_EQ(read.header.configuration, "Mine");
    EXPECT_EQ(read.header.libraries, (std::vector<std::string>{"Trevik.dll", "Nalbora.dll"}));
    EXPECT_EQ(in.remaining(), 1u);
}

TEST(ProjectHeaderTest, RefusesDamagedHeadersNamingTheCount) {
    const std::string ours = SORVANE_PROJECT_SIGNATURE;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Status status;
        std::string reason_part;
    };
    const std::vector<Case> cases{
        {"another signature", Header("Sorvane App. Vers.No 2.00", "Mine", 0, {}), Status::not_recognized, ""},
        {"an empty file", {}, Status::damaged, ""},
        {"a negative count", Header(ours, "Mine", -1, {}), Status::damaged, "the plug-in count -1 is out of range"},
        {"a count past the limit", Header(ours, "Mine", 10001, {}), Status::damaged,
         "the plug-in count 10001 is out of range"},
        // 9,000 names cannot fit in the 12 bytes after the count: refused
        // before a list of that size is made.
        {"a count past the bytes", Header(ours, "Mine", 9000, {"Trevik.dll", "x"}), Status::damaged,
         "the plug-in count 9000 is more than the 13 bytes that follow hold"},
        {"a name missing", Header(ours, "Mine", 3, {"Trevik.dll", "x"}), Status::damaged, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProjectHeaderRead read = Read(c.bytes);
        EXPECT_EQ(read.status, c.status);
        EXPECT_NE(read.reason.find(c.reason_part), std::string::npos) << read.reason;
        if (c.status == Status::damaged) {
            EXPECT_FALSE(read.reason.empty());
        }
        EXPECT_TRUE(read.header.libraries.empty());
    }
    // Every cut of a whole header is damaged, none half read.
    const std::vector<std::uint8_t> whole = Header(ours, "Mine", 2, {"Trevik.dll", "Nalbora.dll"});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const ProjectHeaderRead read = Read({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)});
        EXPECT_EQ(read.status, Status::damaged);
        EXPECT_TRUE(read.header.configuration.empty());
        EXPECT_TRUE(read.header.libraries.empty());
    }
}

StoredPropertiesDialog Dialog(const std::string& variable, int left, bool after, bool during) {
    StoredPropertiesDialog dialog;
    dialog.variable = variable;
    dialog.placement.normal_position = {left, 20, left + 300, 220};
    dialog.placement.show_command = platform::ui::SW_SHOWNORMAL;
    dialog.redraw_after_slide = after;
    dialog.redraw_during_slide = during;
    return dialog;
}

TEST(PropertiesDialogListTest, ReadsBackWhatWasWritten) {
    for (const std::vector<StoredPropertiesDialog>& dialogs :
         {std::vector<StoredPropertiesDialog>{},
          std::vector<StoredPropertiesDialog>{Dialog("Pi", 10, true, false), Dialog("alpha", 400, false, true)}}) {
        platform::Archive out = platform::Archive::storing();
        WritePropertiesDialogs(out, dialogs);
        out << "functions block";
        platform::Archive in = platform::Archive::loading(out.bytes());
        EXPECT_EQ(ReadPropertiesDialogs(in), dialogs);
        EXPECT_EQ(in.read_string(), "functions block");
    }
}

TEST(PropertiesDialogListTest, RefusesCountsThatAreNoCountOrRunPastTheBytes) {
    platform::Archive two = platform::Archive::storing();
    WritePropertiesDialogs(two, {Dialog("Pi", 10, true, false), Dialog("alpha", 400, false, true)});
    const std::vector<std::uint8_t> whole = two.bytes();
    auto with_last = [&](std::int32_t last) {
        platform::Archive out = platform::Archive::storing();
        out << last;
        std::vector<std::uint8_t> bytes = out.bytes();
        bytes.insert(bytes.end(), whole.begin() + 4, whole.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"below none", with_last(-2), "memory archive: variables block: -1 properties dialogs is not a count of dialogs"},
        {"past the limit", with_last(1000),
         "memory archive: variables block: 1001 properties dialogs is not a count of dialogs"},
        // The two stored dialogs take 113 bytes: room for two, not for 900.
        {"past the bytes", with_last(899),
         "memory archive: variables block: 900 properties dialogs are more than the 113 bytes that follow hold"},
        {"no count", {0x01, 0x00}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Archive in = platform::Archive::loading(c.bytes);
        try {
            ReadPropertiesDialogs(in);
            ADD_FAILURE() << "read";
        } catch (const platform::ArchiveError& error) {
            if (!c.reason.empty()) {
                EXPECT_EQ(error.what(), c.reason);
            }
        }
    }
    // A list cut anywhere inside is refused whole.
    for (std::size_t n = 4; n < whole.size(); n += 7) {
        SCOPED_TRACE(n);
        platform::Archive in = platform::Archive::loading({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)});
        EXPECT_THROW(ReadPropertiesDialogs(in), platform::ArchiveError);
    }
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The project fuzz driver's seeds in fuzz/seeds/frame_project are files
// saved here: with SORVANE_FUZZ_PROJECT_SEEDS set, a copy goes there.
void CopyToFuzzSeeds(const std::string& file) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_PROJECT_SEEDS"); seeds != nullptr && *seeds != '\0')
        std::filesystem::copy_file(file, std::filesystem::path(seeds) / std::filesystem::path(file).filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

class ProjectRecordsTest : public FrameTest {};

// A saved project with two properties dialogs open: they come back with
// their redraw flags; a copy whose list is damaged opens none of them, and
// neither does a copy whose plug-in count runs past the file.
TEST_F(ProjectRecordsTest, PropertiesDialogsOfASavedProjectComeBackOrNoneDo) {
    // A project with no plug-in mounted: the variables block follows the header.
    Install("Mine", {"TestBenchB.dll"});
    CMainFrame& frame = Start();
    frame.RemoveSorvaneProject();
    auto variables = [&] { return dynamic_cast<CVariablesWnd*>(frame.GetVarContainer()); };
    ASSERT_NE(variables(), nullptr);
    auto close_dialogs = [&] {
        while (!variables()->PropertiesDialogs().empty()) delete variables()->PropertiesDialogs().back();
    };
    variables()->OpenPropertiesDlg("Pi")->OnAfterSlide(false);
    variables()->OpenPropertiesDlg("Pi")->OnDuringSlide(true);
    ASSERT_TRUE(frame.StoreSorvaneProject(Path("dialogs.qvt")));
    CopyToFuzzSeeds(Path("dialogs.qvt"));
    close_dialogs();
    frame.RemoveSorvaneProject();

    ASSERT_TRUE(frame.LoadSorvaneProject(Path("dialogs.qvt")));
    ASSERT_EQ(variables()->PropertiesDialogs().size(), 2u);
    EXPECT_FALSE(variables()->PropertiesDialogs()[0]->RedrawAfterSlide());
    EXPECT_TRUE(variables()->PropertiesDialogs()[1]->RedrawDuringSlide());
    close_dialogs();
    frame.RemoveSorvaneProject();

    // The list's count is the int32 1 (the last index) before the first
    // dialog's name "Pi"; make it claim 500 dialogs, which the file cannot hold.
    std::vector<std::uint8_t> bytes = ReadBytes(Path("dialogs.qvt"));
    const std::vector<std::uint8_t> mark{0x01, 0x00, 0x00, 0x00, 0x02, 'P', 'i'};
    auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
    ASSERT_NE(at, bytes.end());
    std::vector<std::uint8_t> damaged = bytes;
    damaged[static_cast<std::size_t>(at - bytes.begin())] = 0xf3;  // 499: 500 dialogs
    damaged[static_cast<std::size_t>(at - bytes.begin()) + 1] = 0x01;
    WriteBytes(Path("many-dialogs.qvt"), damaged);
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_FALSE(frame.LoadSorvaneProject(Path("many-dialogs.qvt")));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("500 properties dialogs are more than the"), std::string::npos) << Texts()[0];
    ASSERT_NE(variables(), nullptr);
    EXPECT_TRUE(variables()->PropertiesDialogs().empty());

    // The header says 0 plug-ins; 200 cannot follow in what is left.
    damaged = bytes;
    const std::vector<std::uint8_t> header = Header(SORVANE_PROJECT_SIGNATURE, "Mine", 0, {});
    ASSERT_TRUE(std::equal(header.begin(), header.end(), damaged.begin()));
    damaged[header.size() - 4] = 200;
    damaged.resize(header.size() + 150);
    WriteBytes(Path("many-plugins.qvt"), damaged);
    prompt_ = platform::ScriptedPrompt{{platform::PromptAnswer::ok}};
    EXPECT_FALSE(frame.LoadSorvaneProject(Path("many-plugins.qvt")));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Cannot read the project file " + Path("many-plugins.qvt") +
                                                ":\nthe plug-in count 200 is more than the 150 bytes that follow hold"});
    EXPECT_EQ(frame.GetPluginCount(), 0);
}

}  // namespace

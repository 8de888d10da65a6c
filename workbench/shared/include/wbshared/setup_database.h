// The set-up database: catalogues (folders) of items (folders of a set-up's
// files).  The user's database lives under the user's data folder, where the
// user can write; the installation's copy is a read-only set of examples
// that is listed beside it and can be loaded but not changed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wbshared {

class SetupDatabase {
public:
    SetupDatabase(std::filesystem::path user_dir, std::filesystem::path examples_dir);

    const std::filesystem::path& user_dir() const { return user_dir_; }
    const std::filesystem::path& examples_dir() const { return examples_dir_; }

    // Catalogue titles of both databases, sorted, each once (the user's
    // catalogue wins over an example of the same title).
    std::vector<std::string> catalogues() const;
    std::vector<std::string> items(const std::string& catalogue) const;
    // The folder of a catalogue or item: the user's when it is there, else
    // the example's; the user's for one that does not exist yet.
    std::filesystem::path catalogue_dir(const std::string& catalogue) const;
    std::filesystem::path item_dir(const std::string& catalogue, const std::string& item) const;
    bool is_example(const std::string& catalogue) const;

    // The item's comment, or "No comments available.".
    std::string comment(const std::string& catalogue, const std::string& item) const;
    // Writes (or, for an empty text, keeps) the item's comment file.
    bool write_comment(const std::string& catalogue, const std::string& item, const std::string& text) const;

    // Each of these tells its failure through the prompt and returns false.
    bool create_catalogue(const std::string& title) const;
    bool remove_catalogue(const std::string& title) const;
    bool remove_item(const std::string& catalogue, const std::string& item) const;

    // The files of an item whose title (blanks removed, lower case) equals
    // the item's: the list LoadSetup takes.
    std::vector<std::filesystem::path> item_files(const std::string& catalogue, const std::string& item) const;

private:
    std::filesystem::path user_dir_;
    std::filesystem::path examples_dir_;
};

// Why a catalogue or item title cannot name a folder: empty when it can.
std::string folder_title_problem(const std::string& title);

// The user's database folder: the user's data folder + "/DataBase".
std::filesystem::path user_database_dir();

}  // namespace wbshared

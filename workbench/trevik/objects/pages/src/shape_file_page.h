#pragma once
// What the style pages of polygons and line strips share: the shape files
// of a folder in a list, "&...", "New..." and "Remove...", the construction
// tree whose labels are edited only through "&Rename" of its context menu,
// and the "Factor" box.
//
// A file is written only when its tree was edited and then differs from
// what was read, and only with the sheet's OK or Apply; an installation's
// shared shape is written to a copy of the same name in the user's data
// folder, which the object then shows.  A shape of more than 100 faces or
// lines shows a notice instead of its tree and is never written back.

#include <functional>
#include <string>

#include "glyph_page.h"

class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace trevik {

struct ShapeFileKind {
    const char* extension;       // "pol"
    const char* group;           // "Polygon"
    const char* filter;          // "Polygon Files (*.pol)"
    const char* new_name;        // "Polygon"
    const char* numbered;        // the word of the numbered new names
    const char* remove_question; // "Remove selected polygon?"
};

// An item's depth below its tree's root (0 the root).
int TreeDepth(const QTreeWidgetItem* item);

class CShapeFilePage : public CGlyphPage {
    Q_OBJECT
public:
    CShapeFilePage(const ShapeFileKind& kind, const QString& factor_group, CPlot3DObject& object, CSceneWindow& scene,
                   int page);

    QListWidget* files() const { return list_; }
    QTreeWidget* tree() const { return tree_; }
    QLineEdit* factor() const { return factor_; }
    QPushButton* new_button() const { return new_; }
    QPushButton* remove_button() const { return remove_; }
    QGroupBox* group() const { return group_; }
    const std::string& folder() const { return folder_; }

    // The tree's commands on its current item, as the context menu runs them.
    virtual void AddItem() = 0;
    void RenameItem();
    void DeleteItem();

protected:
    struct Actions {
        bool add = false, rename = false, remove = false;
    };
    virtual Actions AllowedOn(const QTreeWidgetItem* item) const = 0;
    // Reads the file into the page's data set and builds the tree; false
    // (and no data) when it cannot be read.
    virtual bool LoadFile(const std::string& path) = 0;
    // An empty data set under the current name.
    virtual void ClearData() = 0;
    virtual void BuildTree() = 0;

    // The folder and the list of a file's path; false (after saying so)
    // when the folder does not exist.
    bool ChooseFolder(const std::string& path);
    // The factor of the box, or false after "Syntax Error".
    bool ReadFactor(CTimeFun& factor);
    std::string FileOf(const std::string& name) const { return folder_ + name + "." + kind_.extension; }
    // The file the object shows after an apply under `name`: with an
    // edited tree that differs from what was read (or a new name or file),
    // `write` puts it at its target (the user's copy of a shared shape) and
    // that is the file; false after a message when it could not be written.
    bool WriteEdited(const std::string& name, bool differs, const std::function<std::string(const std::string&)>& write,
                     std::string& file);
    // After a write to the user's copy its folder is the page's.
    void FollowWrittenFile(const std::string& file);
    void MarkEdited();
    // The number label of the tree ("Face 01", "p 02").
    static QString Numbered(const char* word, int number);
    static QString ValueText(double value);
    // A value label's number: empty and "auto" give none; false for a text
    // that is not a number.
    static bool LabelValue(const QTreeWidgetItem* item, double& value);
    static void Tell(const std::string& text);

    QHBoxLayout* bottom_;
    std::string folder_, name_;  // the folder ends in '/'
    bool tree_is_source_ = false;
    bool tree_edited_ = false;

private:
    void LoadSelected();
    void OnBrowse();
    void OnNew();
    void OnRemove();
    const ShapeFileKind& kind_;
    QString label_before_;
    QGroupBox* group_;
    QListWidget* list_;
    QTreeWidget* tree_;
    QPushButton *browse_, *new_, *remove_;
    QLineEdit* factor_;
};

}  // namespace trevik

#pragma once
// The picture lists of the curve and axis pages: connections, symbol
// shapes, error-bar kinds and axis orientations, each entry a small
// picture and a name standing for a code.

#include <QComboBox>

#include <vector>

namespace trevik {

class CPictureList : public QComboBox {
    Q_OBJECT
public:
    explicit CPictureList(QWidget* parent = nullptr) : QComboBox(parent) {}
    // Selects the first entry of the code; false (selection unchanged)
    // when none has it.
    bool SelectCode(int code);
    // The code of the selected entry, -1 when none is selected.
    int SelectedCode() const;

protected:
    struct Entry {
        const char* text;
        int code;
    };
    void Fill(const std::vector<Entry>& entries, int kind);
};

class CLineConnection : public CPictureList {
    Q_OBJECT
public:
    using CPictureList::CPictureList;
    void FillConnections(int item_height);
    bool SelectConnection(int code) { return SelectCode(code); }
    int GetSelectedConnection() const { return SelectedCode(); }
};

class CSymbolShape : public CPictureList {
    Q_OBJECT
public:
    using CPictureList::CPictureList;
    void FillShapes(int item_height);
    bool SelectShape(int code) { return SelectCode(code); }
    int GetSelectedShape() const { return SelectedCode(); }
};

class CErrorBarList : public CPictureList {
    Q_OBJECT
public:
    using CPictureList::CPictureList;
    void FillErrorBars(int item_height);
    bool SelectErrorBar(int code) { return SelectCode(code); }
    int GetSelectedErrorBar() const { return SelectedCode(); }
};

// Orientations of the three kinds of axes (1 cartesian, 2 polar, 3
// radial); the last entry, "Custom", only when asked for.
class CAxisOrientation : public CPictureList {
    Q_OBJECT
public:
    using CPictureList::CPictureList;
    void FillOrientations(int type, bool drop_last);
    bool SelectOrientation(int code) { return SelectCode(code); }
    int GetSelectedOrientation() const { return SelectedCode(); }
    int type() const { return type_; }

private:
    int type_ = 0;
};

}  // namespace trevik

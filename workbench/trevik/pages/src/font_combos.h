#pragma once
// The font and script lists of the text editor and the label pages: the
// host's fonts (each entry shown in its own face) with the "Symbol" face,
// whose characters are drawn through their Unicode forms, and the scripts
// of a font.

#include <QComboBox>

#include <string>
#include <vector>

namespace trevik {

// The faces offered: the host's font container and "Symbol".
std::vector<std::string> OfferedFaces();
// The number of a face among them, -1 when it is not offered.
int FaceNumber(const std::string& face);

class CFontList : public QComboBox {
    Q_OBJECT
public:
    explicit CFontList(QWidget* parent = nullptr);
    int m_nSelectedFont = 0;
    QString m_strSample = QStringLiteral("AaBbCcDd");
    void FillFonts(int item_height);
    int GetSelectedFont() const { return currentIndex(); }
    bool SelectFont(const std::string& face);
    std::string FaceAt(int number) const;
};

class CScriptList : public QComboBox {
    Q_OBJECT
public:
    explicit CScriptList(QWidget* parent = nullptr);
    void FillScripts(const std::string& face, int selection);
    // The character set of a script of a face.
    static int CharSet(const std::string& face, int script);
    bool SelectCharSet(const std::string& face, int char_set);
};

}  // namespace trevik

/*
 * Builds two windows of character buttons and hands the byte of a clicked button to the text
 * editor as a one-character string. A click runs Pick, which stores the byte and calls accept, and
 * accept passes it on to the owner's InsertSymbolChar. Neither accept nor reject calls the QDialog
 * version, so a pick leaves the window open and a close merely hides it, with the last pick kept.
 */
#include "symbol_pickers.h"

#include <QGridLayout>
#include <QPushButton>

#include "field_help.h"
#include "page_fonts.h"
#include "text_editor.h"

namespace trevik {

namespace {

std::vector<std::uint8_t> Letters() {
    std::vector<std::uint8_t> codes;
    for (const char* row : {"abcdefgh", "ijklmnop", "qrstuvwx", "yz", "ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ"}) {
        const std::string r = row;
        // Short rows are filled with 0 to eight places, so "yz" takes a whole grid row and "A"
        // lands at index 32, which is row 4, column 0.
        for (int k = 0; k < 8; ++k) codes.push_back(k < static_cast<int>(r.size()) ? static_cast<std::uint8_t>(r[k]) : 0);
    }
    return codes;
}

const std::vector<std::uint8_t> kSymbols = {0x40, 0xE1, 0xF1, 0xB9, 0xA8, 0xE5, 0xB8, 0xDA, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4,
                                            0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD9, 0xD0, 0xD1, 0xD2,
                                            0xD3, 0xC6, 0xC2, 0xC7, 0xDB, 0xDC, 0xDF, 0xDE, 0xDD, 0xF2, 0x00, 0x00};

}  // namespace

CPickerDlg::CPickerDlg(CTextPropFrm* owner, const QString& caption, const std::vector<std::uint8_t>& codes, QWidget* parent)
    : QDialog(parent), owner_(owner) {
    setWindowTitle(caption);
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(1);
    QFont font(SymbolFamily());
    font.setPointSize(12);
    for (std::size_t k = 0; k < codes.size(); ++k) {
        auto* button = new QPushButton(this);
        button->setFixedSize(28, 26);
        button->setAutoDefault(false);
        const std::uint8_t code = codes[k];
        if (code != 0) {
            button->setText(DecodeChar(code, "Symbol"));
            button->setFont(font);
            connect(button, &QPushButton::clicked, this, [this, code] { Pick(code); });
            // Empty places are not recorded, so ButtonOf(0) gives null.
            buttons_.emplace_back(code, button);
        } else {
            button->setEnabled(false);
        }
        grid->addWidget(button, static_cast<int>(k / 8), static_cast<int>(k % 8));
    }
}

QPushButton* CPickerDlg::ButtonOf(std::uint8_t code) const {
    for (const auto& [c, b] : buttons_)
        if (c == code) return b;
    return nullptr;
}

void CPickerDlg::Pick(std::uint8_t code) {
    // The byte must be stored before accept runs, because accept takes no argument and reads the
    // character from last_pick_.
    last_pick_ = std::string(1, static_cast<char>(code));
    accept();
}

void CPickerDlg::accept() {
    if (owner_ != nullptr) owner_->InsertSymbolChar(last_pick_);
}

void CPickerDlg::reject() { hide(); }

CGreekDlg::CGreekDlg(CTextPropFrm* owner, QWidget* parent) : CPickerDlg(owner, QStringLiteral("Greek"), Letters(), parent) {
    setObjectName(QStringLiteral("GreekPicker"));
    TakeFieldHelp(this, 8488);
}

CSymbolDlg::CSymbolDlg(CTextPropFrm* owner, QWidget* parent) : CPickerDlg(owner, QStringLiteral("Symbols"), kSymbols, parent) {
    setObjectName(QStringLiteral("SymbolPicker"));
    TakeFieldHelp(this, 8490);
}

}  // namespace trevik

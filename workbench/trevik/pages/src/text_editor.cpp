/*
 * Turns stored character lines into a rich-text document, lets the user change them, and turns the
 * document back into lines. Load writes each character with its packed CharFormat and its original
 * byte as custom text properties, beside the Qt font and colour that merely show it. The bar
 * commands read SelectionFormat, change the packed format through ApplyToSelection and then
 * refresh the bars. On OK, Rebuild reads the properties back, so the packed format and not the
 * visible font decides the result. RunTextEditor wraps this in one modal call.
 */
#include "text_editor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <utility>

#include "fenwic/numeric.h"
#include "field_help.h"
#include "font_combos.h"
#include "lorvex/conversions.h"
#include "glemmar/color_list.h"
#include "page_fonts.h"
#include "page_pens.h"
#include "platform/ui/context_help.h"
#include "shape_dialogs.h"
#include "style_combos.h"
#include "symbol_pickers.h"
#include "trevik/pages/symbol_font.h"

namespace trevik {

namespace {

// Qt leaves property numbers from UserProperty upwards to the application, so these two travel
// with the text through edits and undo without clashing with Qt's own.
constexpr int kFormatProperty = QTextFormat::UserProperty + 101;
constexpr int kByteProperty = QTextFormat::UserProperty + 102;
// Six four-byte fields, two single bytes and the face name. Pack and Unpack must both agree with
// this size.
constexpr int kPackedFormatBytes = 6 * 4 + 2 + kFaceBytes;

// The help entry of the editor window.
constexpr int kTextEditorHelpId = 8466;

// The values serve both as control ids for the help and as keys of effects_, so changing one
// changes both uses.
enum EffectButton { kBaseText = 8478, kSuperscript = 8476, kSubscript = 8475, kBold = 8471, kUnderline = 8474,
                    kItalic = 8473, kStrikeOut = 8472, kGreek = 8480, kSymbol = 8477 };

// Flattens the format field by field into a byte array, which a text property can hold and which
// Qt compares by content. Equal formats thus give equal properties, and neighbouring characters
// can share one fragment. The order of the fields must match Unpack.
QByteArray Pack(const CharFormat& f) {
    QByteArray bytes(kPackedFormatBytes, '\0');
    char* out = bytes.data();
    const auto put = [&out](const void* value, std::size_t size) {
        std::memcpy(out, value, size);
        out += size;
    };
    put(&f.cbSize, 4);
    put(&f.dwMask, 4);
    put(&f.dwEffects, 4);
    put(&f.yHeight, 4);
    put(&f.yOffset, 4);
    put(&f.crTextColor, 4);
    put(&f.bCharSet, 1);
    put(&f.bPitchAndFamily, 1);
    put(f.szFaceName.data(), kFaceBytes);
    return bytes;
}

CharFormat Unpack(const QByteArray& bytes) {
    CharFormat f;
    // An array of another length, such as the empty one from a missing property, gives a default
    // CharFormat instead of a read past its end.
    if (bytes.size() != kPackedFormatBytes) return f;
    const char* in = bytes.constData();
    const auto get = [&in](void* value, std::size_t size) {
        std::memcpy(value, in, size);
        in += size;
    };
    get(&f.cbSize, 4);
    get(&f.dwMask, 4);
    get(&f.dwEffects, 4);
    get(&f.yHeight, 4);
    get(&f.yOffset, 4);
    get(&f.crTextColor, 4);
    get(&f.bCharSet, 1);
    get(&f.bPitchAndFamily, 1);
    get(f.szFaceName.data(), kFaceBytes);
    return f;
}

QToolButton* EffectTool(QWidget* parent, const QString& text, const QString& tip, bool checkable) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setCheckable(checkable);
    button->setFixedSize(30, 26);
    return button;
}

}  // namespace

// Reads back the packed format. Without the property it returns a plain CharFormat and sets
// present to false; the editor's methods then put DefaultFormat in its place.
CharFormat FormatOfChar(const QTextCharFormat& format, bool* present) {
    const bool has = format.hasProperty(kFormatProperty);
    if (present != nullptr) *present = has;
    return has ? Unpack(format.property(kFormatProperty).toByteArray()) : CharFormat{};
}

// Stores the format and derives the visible look from it. The look goes one way: FormatOfChar
// never reads the font or colour, so a substituted family on screen does not alter the stored face
// name.
void SetFormatOfChar(QTextCharFormat& format, const CharFormat& f) {
    format.setProperty(kFormatProperty, Pack(f));
    QFont font(DrawnFamily(f.face()));
    // Heights are in twips, 20 to a point: 240 gives 12 points. The lower limit of 1 is there
    // because Qt accepts only point sizes above zero.
    font.setPointSizeF(std::max(f.yHeight / 20.0, 1.0));
    font.setBold((f.dwEffects & kEffectBold) != 0);
    font.setItalic((f.dwEffects & kEffectItalic) != 0);
    font.setUnderline((f.dwEffects & kEffectUnderline) != 0);
    font.setStrikeOut((f.dwEffects & kEffectStrikeOut) != 0);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(ToColor(f.crTextColor));
    // Only the sign of the offset shows in the control; its exact amount stays in the packed
    // format.
    format.setVerticalAlignment(f.yOffset > 0   ? QTextCharFormat::AlignSuperScript
                                : f.yOffset < 0 ? QTextCharFormat::AlignSubScript
                                                : QTextCharFormat::AlignNormal);
}

CTextPropFrm::CTextPropFrm(const TextLines& lines, int angle, int kind, QWidget* parent)
    : QDialog(parent), kind_(kind), angle_(angle) {
    setObjectName(QStringLiteral("TextProperties"));
    setWindowTitle(QStringLiteral("Text Properties"));
    resize(560, 360);
    const std::vector<std::string> faces = OfferedFaces();
    for (const char* preferred : {"Arial", "Times New Roman", "Courier"})
        if (std::find(faces.begin(), faces.end(), preferred) != faces.end()) {
            default_face_ = preferred;
            break;
        }
    // When none of the preferred faces is offered, the family drawn for an empty name is taken, so
    // new text still gets a face name.
    if (default_face_.empty()) default_face_ = DrawnFamily("").toStdString();

    auto* top = new QVBoxLayout(this);
    // Font bar.
    auto* font_bar = new QHBoxLayout;
    fonts_ = new CFontList(this);
    fonts_->setToolTip(QStringLiteral("Choose Fonts"));
    sizes_ = new CFontSize(this);
    sizes_->setToolTip(QStringLiteral("Font Size (pts)"));
    scripts_ = new CScriptList(this);
    scripts_->setToolTip(QStringLiteral("Script"));
    colours_ = new glemmar::CColorList(this);
    colours_->setToolTip(QStringLiteral("Font Color"));
    auto* more = new QPushButton(QStringLiteral("&..."), this);
    more->setToolTip(QStringLiteral("More Colors"));
    more->setAutoDefault(false);
    default_colour_ = new QCheckBox(QStringLiteral("Default"), this);
    default_colour_->setToolTip(QStringLiteral("Default Color"));
    for (QWidget* w : std::initializer_list<QWidget*>{fonts_, sizes_, scripts_, colours_, more, default_colour_}) font_bar->addWidget(w);
    top->addLayout(font_bar);
    // Effects bar and the text.
    auto* middle = new QHBoxLayout;
    auto* effects = new QVBoxLayout;
    const struct {
        int id;
        const char* text;
        const char* tip;
        bool checkable;
    } buttons[] = {{kBaseText, "a", "Base text", true},   {kSuperscript, "a\u00B2", "Superscript", true},
                   {kSubscript, "a\u2082", "Subscript", true}, {kBold, "B", "Boldface", true},
                   {kUnderline, "U", "Underline", true},  {kItalic, "I", "Italic", true},
                   {kStrikeOut, "S", "Strike out", true}, {kGreek, "\u03B1\u03B2", "Greek", false},
                   {kSymbol, "\u222B", "Symbol", false}};
    for (const auto& b : buttons) {
        QToolButton* button = EffectTool(this, QString::fromUtf8(b.text), QString::fromUtf8(b.tip), b.checkable);
        effects_[b.id] = button;
        platform::ui::SetControlId(button, b.id);
        effects->addWidget(button);
    }
    effects->addStretch(1);
    middle->addLayout(effects);
    edit_ = new QTextEdit(this);
    // Pasted text comes in without foreign formatting and takes the format at the caret, including
    // the packed properties.
    edit_->setAcceptRichText(false);
    edit_->setLineWrapMode(QTextEdit::NoWrap);
    middle->addWidget(edit_, 1);
    top->addLayout(middle, 1);
    // Angle bar.
    auto* bottom = new QHBoxLayout;
    status_ = new QLabel(QStringLiteral("Ready"), this);
    angle_box_ = new QSpinBox(this);
    angle_box_->setRange(0, 360);
    angle_box_->setToolTip(QStringLiteral("Text Angle"));
    angle_box_->setValue(std::clamp(angle, 0, 360));
    quarter_ = new QPushButton(QStringLiteral("90"), this);
    quarter_->setToolTip(QStringLiteral("Set Text Angle"));
    quarter_->setAutoDefault(false);
    auto* ok_cancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bottom->addWidget(status_, 1);
    bottom->addWidget(angle_box_);
    bottom->addWidget(quarter_);
    bottom->addWidget(ok_cancel);
    top->addLayout(bottom);
    if (kind_ == 4) {
        angle_box_->setEnabled(false);
        quarter_->setEnabled(false);
    }
    // The pickers are children of this dialog: Qt deletes them with it, and they stay usable while
    // it runs modally, which windows outside it would not.
    greek_ = new CGreekDlg(this, this);
    symbols_ = new CSymbolDlg(this, this);
    // The editor's help entry, and its fields' (the text itself and OK and
    // Cancel lead to the editor's).
    TakeFieldHelp(this, kTextEditorHelpId);
    for (const auto& [field, id] : {std::pair<QWidget*, int>{fonts_, 7397}, std::pair<QWidget*, int>{sizes_, 7398},
                                    std::pair<QWidget*, int>{scripts_, 8483}, std::pair<QWidget*, int>{colours_, 9009},
                                    std::pair<QWidget*, int>{more, 9010}, std::pair<QWidget*, int>{default_colour_, 8695},
                                    std::pair<QWidget*, int>{angle_box_, 8470}, std::pair<QWidget*, int>{quarter_, 8479}})
        platform::ui::SetControlId(field, id);

    // Bars filled from their fields, then the text.
    colours_->SetCustomColor(0);
    colours_->CreateColorList(more->sizeHint().height());
    sizes_->m_dCurSize = 12;
    sizes_->FillSizes(0);
    fonts_->m_nSelectedFont = std::max(FaceNumber(default_face_), 0);
    fonts_->FillFonts(0);
    scripts_->FillScripts(default_face_, 0);
    Load(lines);
    initializing_ = false;
    RefreshBars();

    connect(ok_cancel, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ok_cancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] { RefreshBars(); });
    connect(effects_[kBold], &QToolButton::clicked, this, [this] { OnBold(); });
    connect(effects_[kItalic], &QToolButton::clicked, this, [this] { OnItalic(); });
    connect(effects_[kUnderline], &QToolButton::clicked, this, [this] { OnUnderline(); });
    connect(effects_[kStrikeOut], &QToolButton::clicked, this, [this] { OnStrikeOut(); });
    connect(effects_[kSuperscript], &QToolButton::clicked, this, [this] { OnSuperscript(); });
    connect(effects_[kSubscript], &QToolButton::clicked, this, [this] { OnSubscript(); });
    connect(effects_[kBaseText], &QToolButton::clicked, this, [this] { OnBaseText(); });
    connect(effects_[kGreek], &QToolButton::clicked, this, [this] {
        greek_->show();
        greek_->raise();
    });
    connect(effects_[kSymbol], &QToolButton::clicked, this, [this] {
        symbols_->show();
        symbols_->raise();
    });
    // QComboBox sends activated only for a choice by the user, so selections that RefreshBars
    // makes in the lists do not come back as commands.
    connect(fonts_, &QComboBox::activated, this, [this](int number) { OnFontChosen(number); });
    connect(sizes_, &QComboBox::activated, this, [this] { OnSizeChosen(sizes_->GetSize("ListControl")); });
    // A typed size arrives here when the field is left or Enter is pressed, while a size picked
    // from the list comes through activated above.
    connect(sizes_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnSizeChosen(sizes_->GetSize("EditControl")); });
    connect(colours_, &QComboBox::activated, this, [this] { OnColourChosen(colours_->GetSelectedColor()); });
    connect(more, &QPushButton::clicked, this, [this, more] {
        std::uint32_t colour = 0;
        // Cancelling the colour dialog leaves both the list and the text as they were.
        if (!ChooseColour(this, colour)) return;
        colours_->SetCustomColor(colour);
        colours_->CreateColorList(more->sizeHint().height());
        OnColourChosen(colour);
    });
    connect(default_colour_, &QCheckBox::toggled, this, [this, more](bool on) {
        colours_->setEnabled(!on);
        more->setEnabled(!on);
    });
    connect(quarter_, &QPushButton::clicked, this, [this] { OnQuarterTurn(); });
    edit_->setFocus();
}

CTextPropFrm::~CTextPropFrm() = default;

QToolButton* CTextPropFrm::effect_button(int id) const {
    const auto found = effects_.find(id);
    return found != effects_.end() ? found->second : nullptr;
}

// The format of characters that carry none of their own, and the starting point for text typed
// into an empty editor. The height of 240 twips is 12 points, the same as the size first set in
// the size box.
CharFormat CTextPropFrm::DefaultFormat() const {
    CharFormat f;
    f.cbSize = kFormatSize;
    f.dwMask = kMaskSize | kMaskColor | kMaskFace | kMaskOffset | kMaskCharSet | kMaskBold | kMaskItalic | kMaskUnderline |
               kMaskStrikeOut;
    f.yHeight = 240;
    f.set_face(default_face_);
    return f;
}

void CTextPropFrm::Load(const TextLines& lines) {
    QTextCursor cursor(edit_->document());
    for (std::size_t L = 0; L < lines.size(); ++L) {
        if (L > 0) cursor.insertBlock();
        const CCharLine& line = *lines[L];
        QTextCharFormat last;
        // Characters are numbered from 1 and GetCount is one more than their number, so an empty
        // line has count 1 and skips this loop.
        for (int p = 1; p < line.GetCount(); ++p) {
            const CharFormat& f = line.GetCharFormat(p);
            QTextCharFormat format;
            SetFormatOfChar(format, f);
            // The original byte is kept beside the decoded character, so Rebuild can return
            // exactly that byte without mapping the character back.
            format.setProperty(kByteProperty, static_cast<int>(line.GetChar(p)));
            cursor.insertText(DecodeChar(line.GetChar(p), f.face()), format);
            last = format;
        }
        // Typing at the end of a line goes on in its last format.
        if (line.GetCount() > 1) cursor.setBlockCharFormat(last);
    }
    // Without this, undo could take back the loading itself and empty the editor.
    edit_->document()->clearUndoRedoStacks();
    edit_->moveCursor(QTextCursor::End);
}

// Walks blocks, fragments and characters, and appends one byte with its format for each character.
// Each block gives at least one line, so blank lines survive and an empty document yields one
// empty line.
void CTextPropFrm::Rebuild() {
    result_.clear();
    const CharFormat fallback = DefaultFormat();
    for (QTextBlock block = edit_->document()->begin(); block.isValid(); block = block.next()) {
        auto line = std::make_unique<CCharLine>();
        // Hands over the finished line and starts a fresh one at once, because the loop goes on
        // appending to it after a line break inside a block: "ab", break, "c" gives the two lines
        // "ab" and "c".
        const auto flush = [&] {
            result_.push_back(std::move(line));
            line = std::make_unique<CCharLine>();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            bool present = false;
            CharFormat f = FormatOfChar(fragment.charFormat(), &present);
            if (!present) f = fallback;
            const bool has_byte = fragment.charFormat().hasProperty(kByteProperty);
            const int stored = fragment.charFormat().property(kByteProperty).toInt();
            // Working in whole code points keeps a surrogate pair together, so a character outside
            // the basic plane gives one byte and not two.
            for (char32_t u : fragment.text().toStdU32String()) {
                if (u == 0x2028) {  // a line break within the paragraph
                    flush();
                    continue;
                }
                const QString shown = QString::fromUcs4(&u, 1);
                CharFormat used = f;
                int byte = -1;
                // The stored byte counts only while it still decodes to the character shown. Text
                // typed after a loaded "a" inherits the byte of "a", and a new face may read the
                // byte differently; in both cases the character is mapped anew below.
                if (has_byte && DecodeChar(static_cast<std::uint8_t>(stored), used.face()) == shown) byte = stored;
                if (byte < 0) byte = used.is_symbol() ? UnicodeToSymbol(u) : UnicodeToAnsi(u);
                if (byte < 0 && !used.is_symbol()) {
                    // A Greek letter or sign typed in another face: the
                    // Symbol face has it.
                    if (const int sym = UnicodeToSymbol(u); sym >= 0) {
                        used.set_face("Symbol");
                        used.bCharSet = kSymbolCharSet;
                        byte = sym;
                    }
                }
                // A character found in neither encoding becomes a question mark, so the line keeps
                // its length.
                line->AppendChar(static_cast<std::uint8_t>(byte >= 0 ? byte : '?'), used);
            }
        }
        flush();
    }
}

// Moves the lines out to the caller. If none are held, as before OK, they are first built from the
// present text.
TextLines CTextPropFrm::TakeLines() {
    if (result_.empty()) Rebuild();
    return std::move(result_);
}

void CTextPropFrm::accept() {
    // For kind 4 the angle box is disabled, so the angle passed to the constructor goes back
    // unchanged, even one that the box had to clamp.
    if (kind_ != 4) angle_ = angle_box_->value();
    Rebuild();
    QDialog::accept();
}

CharFormat CTextPropFrm::SelectionFormat() const {
    QTextCursor cursor = edit_->textCursor();
    QTextCharFormat format = edit_->currentCharFormat();
    if (cursor.hasSelection()) {
        QTextCursor first(edit_->document());
        first.setPosition(cursor.selectionStart());
        // A cursor reports the format of the character before its position. Selecting one
        // character forward puts the position just after the first selected one; at the start
        // itself it would report the character in front of the selection.
        first.setPosition(cursor.selectionStart() + 1, QTextCursor::KeepAnchor);
        format = first.charFormat();
    }
    bool present = false;
    const CharFormat f = FormatOfChar(format, &present);
    return present ? f : DefaultFormat();
}

// Applies a change to each selected character or, without a selection, to the format in which
// typing will go on. The callback should set just the fields it means to change, since the others
// are each character's own and are written back as they were.
void CTextPropFrm::ApplyToSelection(const std::function<void(CharFormat&)>& change) {
    QTextCursor cursor = edit_->textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat format = edit_->currentCharFormat();
        CharFormat f = SelectionFormat();
        change(f);
        SetFormatOfChar(format, f);
        // This format is for characters not typed yet, so a byte left from the character before
        // the caret has no meaning for them.
        format.clearProperty(kByteProperty);
        edit_->setCurrentCharFormat(format);
        RefreshBars();
        return;
    }
    QTextCursor edit(edit_->document());
    // Opening the edit block on one cursor groups the changes made through the others, since it
    // belongs to the document. One undo then takes back the whole command.
    edit.beginEditBlock();
    // Going one character at a time lets a selection of mixed faces keep them when, say, only the
    // colour changes.
    for (int pos = cursor.selectionStart(); pos < cursor.selectionEnd(); ++pos) {
        QTextCursor one(edit_->document());
        one.setPosition(pos);
        one.setPosition(pos + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format = one.charFormat();
        bool present = false;
        CharFormat f = FormatOfChar(format, &present);
        if (!present) f = DefaultFormat();
        change(f);
        SetFormatOfChar(format, f);
        one.setCharFormat(format);
    }
    edit.endEditBlock();
    RefreshBars();
}

void CTextPropFrm::ToggleEffect(std::uint32_t bit) {
    // The first character decides for the whole selection: if it is bold, everything selected
    // becomes not bold, whatever the rest was. The same bit value marks the effect in dwEffects
    // and its validity in dwMask.
    const bool on = (SelectionFormat().dwEffects & bit) == 0;
    ApplyToSelection([bit, on](CharFormat& f) {
        f.dwMask |= bit;
        if (on) f.dwEffects |= bit;
        else f.dwEffects &= ~bit;
    });
    edit_->setFocus();
}

// Raises the text by 0.4 and shrinks it to 0.8 of the first character's height: 240 twips give an
// offset of 96 and a height of 192. Text already raised or lowered is left alone, so repeated
// clicks do not shrink it further.
void CTextPropFrm::OnSuperscript() {
    const CharFormat f = SelectionFormat();
    if (f.yOffset == 0) {
        const int o = fenwic::NINT(0.4 * f.yHeight), h = fenwic::NINT(0.8 * f.yHeight);
        ApplyToSelection([o, h](CharFormat& c) {
            c.cbSize = kFormatSize;
            c.yOffset = o;
            c.yHeight = h;
        });
    }
    edit_->setFocus();
}

void CTextPropFrm::OnSubscript() {
    const CharFormat f = SelectionFormat();
    if (f.yOffset == 0) {
        // The negative offset lowers the text: a height of 240 twips gives an offset of -48 and a
        // height of 192.
        const int o = -fenwic::NINT(0.2 * f.yHeight), h = fenwic::NINT(0.8 * f.yHeight);
        ApplyToSelection([o, h](CharFormat& c) {
            c.cbSize = kFormatSize;
            c.yOffset = o;
            c.yHeight = h;
        });
    }
    edit_->setFocus();
}

void CTextPropFrm::OnBaseText() {
    const CharFormat f = SelectionFormat();
    // Undoes the 0.8 of superscript and subscript: 192 twips become 240 again. Text without an
    // offset was not shrunk and keeps its height.
    const int h = f.yOffset != 0 ? fenwic::NINT(f.yHeight / 0.8) : f.yHeight;
    ApplyToSelection([h](CharFormat& c) {
        c.cbSize = kFormatSize;
        c.yOffset = 0;
        c.yHeight = h;
    });
    edit_->setFocus();
}

void CTextPropFrm::InsertSymbolChar(const std::string& character) {
    // Enter in a picker before any pick has nothing to insert, and must not
    // delete the selection.
    if (character.empty()) return;
    const auto byte = static_cast<std::uint8_t>(character[0]);
    // Taken before the insertion, since moving the caret behind the symbol would make the symbol's
    // format the current one.
    const QTextCharFormat before = edit_->currentCharFormat();
    CharFormat f = SelectionFormat();
    f.cbSize = kFormatSize;
    f.set_face("Symbol");
    f.bCharSet = kSymbolCharSet;
    QTextCharFormat format;
    SetFormatOfChar(format, f);
    format.setProperty(kByteProperty, static_cast<int>(byte));
    QTextCursor cursor = edit_->textCursor();
    // Inserting through a cursor with a selection replaces the selected text, which is why the
    // size and effects were read from it beforehand.
    cursor.insertText(DecodeChar(byte, "Symbol"), format);
    // The caret stays right after the symbol; typing goes on in the format
    // from before.
    edit_->setTextCursor(cursor);
    edit_->setCurrentCharFormat(before);
    edit_->setFocus();
}

void CTextPropFrm::OnFontChosen(int number) {
    const std::string face = fonts_->FaceAt(number);
    if (face.empty()) return;
    ApplyToSelection([&face](CharFormat& f) {
        f.cbSize = kFormatSize;
        f.set_face(face);
        // The character set has to follow the face, or the bytes would be marked with the set of
        // the old one.
        f.bCharSet = static_cast<std::uint8_t>(CScriptList::CharSet(face, 0));
    });
    scripts_->FillScripts(face, 0);
    edit_->setFocus();
}

void CTextPropFrm::OnSizeChosen(double points) {
    // A value of -1 means that the size box holds no usable size.
    if (points == -1.0 || initializing_) return;
    // Typed sizes are cut to whole twips, not rounded, from the product in
    // extended precision: 10.35 points are 206 twips.
    const int h = static_cast<int>(static_cast<long double>(points) * 20);
    if (h <= 0) return;
    ApplyToSelection([h](CharFormat& f) {
        f.dwMask |= kMaskSize;
        f.yHeight = h;
    });
    edit_->setFocus();
}

void CTextPropFrm::OnColourChosen(std::uint32_t colour) {
    ApplyToSelection([colour](CharFormat& f) {
        f.dwMask |= kMaskColor;
        // With the automatic colour effect still set, the chosen colour would not count.
        f.dwEffects &= ~kEffectAutoColor;
        f.crTextColor = colour;
    });
    edit_->setFocus();
}

void CTextPropFrm::OnQuarterTurn() {
    // Each click goes a quarter further from the last quarter set, not from the number in the box,
    // and the label shows the angle the next click will set. The first click sets 90 and shows
    // 180; after 270 comes 0.
    const int next = (quarter_state_ + 90) % 360;
    angle_box_->setValue(next);
    quarter_->setText(QString::number((next + 90) % 360));
    quarter_state_ = next;
    angle_box_->setFocus();
    angle_box_->selectAll();
}

void CTextPropFrm::RefreshBars() {
    if (initializing_) return;
    const CharFormat f = SelectionFormat();
    // The colour list is rebuilt only when the colour differs, since this method runs on each move
    // of the caret.
    if (colours_->GetCustomColor() != f.crTextColor) {
        colours_->SetCustomColor(f.crTextColor);
        colours_->CreateColorList(colours_->height());
    }
    const QSignalBlocker size_block(sizes_);
    // While the user is typing a size, the field is not overwritten under the caret.
    if (!sizes_->lineEdit()->hasFocus()) {
        std::string text;
        lorvex::DblVal_to_CString(text, f.yHeight / 20.0);
        sizes_->setEditText(QString::fromStdString(text));
    }
    const QSignalBlocker font_block(fonts_);
    if (fonts_->FaceAt(fonts_->currentIndex()) != f.face()) {
        // The script list depends on the face, so it is refilled only once the face is found in
        // the font list. A face not on the list leaves both lists as they are and is named in the
        // status line.
        if (fonts_->SelectFont(f.face())) scripts_->FillScripts(f.face(), 0);
        else status_->setText(QString::fromStdString("Font " + f.face() + " not found."));
    }
    effects_[kBold]->setChecked((f.dwEffects & kEffectBold) != 0);
    effects_[kItalic]->setChecked((f.dwEffects & kEffectItalic) != 0);
    effects_[kUnderline]->setChecked((f.dwEffects & kEffectUnderline) != 0);
    effects_[kStrikeOut]->setChecked((f.dwEffects & kEffectStrikeOut) != 0);
    effects_[kSuperscript]->setChecked(f.yOffset > 0);
    effects_[kSubscript]->setChecked(f.yOffset < 0);
    effects_[kBaseText]->setChecked(f.yOffset == 0);
    // Raised text cannot be lowered directly, nor the reverse: the user goes through base text
    // first, which restores the full height before it is shrunk again.
    effects_[kSuperscript]->setEnabled(f.yOffset >= 0);
    effects_[kSubscript]->setEnabled(f.yOffset <= 0);
}

bool RunTextEditor(TextLines& lines, int& angle, int kind) {
    CTextPropFrm editor(lines, angle, kind);
    if (editor.exec() != QDialog::Accepted) return false;
    lines = editor.TakeLines();
    angle = editor.angle();
    return true;
}

}  // namespace trevik

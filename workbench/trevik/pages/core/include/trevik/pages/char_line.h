#pragma once
// One line of formatted text: 8-bit characters, each with its own
// character format (face, height and baseline offset in twips, effects,
// colour, character set).  Position 0 is a sentinel blank with an all-zero
// format; visible text is at positions 1..last.  A run is a stretch of
// positions with identical formats; every position records where its run
// starts.  Greek letters and symbols are ordinary positions whose face is
// "Symbol".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Archive;
}

namespace trevik {

// Effects bits and the mask bits the system writes.
inline constexpr std::uint32_t kEffectBold = 1, kEffectItalic = 2, kEffectUnderline = 4, kEffectStrikeOut = 8;
inline constexpr std::uint32_t kMaskBold = 0x1, kMaskItalic = 0x2, kMaskUnderline = 0x4, kMaskStrikeOut = 0x8;
inline constexpr std::uint32_t kMaskColor = 0x40000000, kMaskFace = 0x20000000, kMaskSize = 0x80000000,
                               kMaskOffset = 0x10000000, kMaskCharSet = 0x08000000;
inline constexpr std::uint32_t kEffectAutoColor = 0x40000000;
inline constexpr std::int32_t kFormatSize = 60;
inline constexpr int kFaceBytes = 32;
// Character sets: the ANSI code page and the symbol set.
inline constexpr std::uint8_t kAnsiCharSet = 0, kSymbolCharSet = 2;

struct CharFormat {
    std::int32_t cbSize = 0;
    std::uint32_t dwMask = 0;
    std::uint32_t dwEffects = 0;
    std::int32_t yHeight = 0;  // twips
    std::int32_t yOffset = 0;  // twips, positive upwards
    std::uint32_t crTextColor = 0;  // 0x00BBGGRR
    std::uint8_t bCharSet = 0;
    std::uint8_t bPitchAndFamily = 0;
    // The face name and its terminating NUL; the bytes behind the NUL are
    // kept zero, so they neither reach a record nor tell two formats apart.
    std::array<char, kFaceBytes> szFaceName{};

    std::string face() const;
    // Longer names are cut to 31 bytes.
    void set_face(const std::string& name);
    bool is_symbol() const { return face() == "Symbol"; }
};

// Formats are identical when every member is equal and the face names
// agree up to their terminating NUL.
bool IsSameFormat(const CharFormat& a, const CharFormat& b);

class CCharLine {
public:
    CCharLine();

    int GetCount() const { return static_cast<int>(positions_.size()); }
    int last() const { return GetCount() - 1; }
    std::uint8_t GetChar(int position) const { return at(position).character; }
    const CharFormat& GetCharFormat(int position) const { return at(position).format; }
    int GetRunStart(int position) const { return at(position).run_start; }

    // The extent of the last layout (page units); never stored.
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    void SetExtent(int ascent, int descent) {
        ascent_ = ascent;
        descent_ = descent;
    }

    // Appends a character (positions are only ever added at the end).
    void AppendChar(std::uint8_t character, const CharFormat& format);
    void CopyFrom(const CCharLine& other);
    // yHeight and yOffset of every position become NINT(value x factor).
    void ScaleSizes(double factor);

    // The line record: last position, then 63 bytes per position.  Load
    // checks the count against the bytes that follow and throws
    // platform::ArchiveError naming `what`.
    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive, const std::string& what);

    bool operator==(const CCharLine& other) const;

private:
    struct Position {
        std::uint8_t character = ' ';
        CharFormat format;
        int run_start = 0;
    };
    const Position& at(int position) const;
    std::vector<Position> positions_;
    int ascent_ = 0;
    int descent_ = 0;
};

inline constexpr int kLineRecordBytesPerPosition = 63;

}  // namespace trevik

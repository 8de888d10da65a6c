#pragma once
// A picture mapped onto an object: one 24-bit bitmap read from a file, the
// OpenGL texture parameters chosen for it and the planes of automatic
// texture-coordinate generation as time functions.  Kind 1 textures are
// one-dimensional (line strips, 3D curves), kinds 2 and 3 two-dimensional
// (3: quadrics, whose coordinates are always generated).  The owning object
// calls Apply1D or Apply2D before it sends its vertices.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lorvex/bitmap.h"
#include "trevik/scenes/time_fun.h"

namespace platform {
class Archive;
}

namespace trevik {

inline constexpr int kMaxTextureSide = 3379;

// The side a texture keeps of n pixels with the border b: the largest power
// of two from 2 to 16384 not above n - 2b, plus 2b; 0 when there is none.
int TextureSide(int n, int border);

class CTextureObject {
public:
    explicit CTextureObject(int kind);
    virtual ~CTextureObject();
    CTextureObject(const CTextureObject&) = delete;
    CTextureObject& operator=(const CTextureObject&) = delete;

    // The owner's redraw request and page mark (the texture page calls them).
    virtual void UpdateHook(double /*t*/, int /*page*/, int /*flag*/) {}
    virtual void MarkHook(int /*page*/, int /*flag*/) {}

    // 1 when a usable image is loaded; messages say why not (a file the
    // bitmap reader refuses fails silently).
    int LoadBitmap(const std::string& path);
    bool HasImage() const noexcept { return !pixels_.empty() && info_ != nullptr; }
    int ImageWidth() const noexcept { return info_ ? info_->bmiHeader.biWidth : 0; }
    int ImageHeight() const noexcept { return info_ ? info_->bmiHeader.biHeight : 0; }

    void Apply1D(double t);
    void Apply2D(double t);
    // The settings into `other`, which loads the file; its enabled flag is
    // the result of that load.
    void CopyTo(CTextureObject* other) const;
    void Store(platform::Archive& archive, const std::string& app_dir) const;
    // Reads the record; a bitmap under the stored installation is looked for
    // under the current one.  `enabled` keeps the stored value whatever the
    // load of the bitmap gives.
    void Load(platform::Archive& archive, const std::string& app_dir);

    std::int32_t Kind;
    std::int32_t Enabled = 0;
    std::int32_t Level = 0;
    std::int32_t MinFilter = 0x2601, MagFilter = 0x2601;  // GL_LINEAR
    std::int32_t WrapS = 0x2901, WrapT = 0x2901;          // GL_REPEAT
    std::int32_t EnvMode = 0x2100;                        // GL_MODULATE
    std::int32_t Border = 0;
    std::array<std::int32_t, 4> BorderColor{};
    std::array<std::int32_t, 4> BlendColor{};
    std::string BitmapFile;
    std::int32_t Generation = 1;
    std::int32_t GenerationMode = 0x2401;  // GL_OBJECT_LINEAR
    std::array<CTimeFun, 4> PlaneS{CTimeFun("1.0"), CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0")};
    std::array<CTimeFun, 4> PlaneT{CTimeFun("0.0"), CTimeFun("1.0"), CTimeFun("0.0"), CTimeFun("0.0")};

private:
    void Apply(double t, bool two_dimensional);
    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<lorvex::BITMAPINFO> info_;
};

}  // namespace trevik

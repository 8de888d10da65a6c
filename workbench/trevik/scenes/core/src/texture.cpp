/*
 * Reads 24-bit bitmaps, fits them to side lengths a texture can have and hands pixels and settings
 * to OpenGL as a 1D or 2D texture. LoadBitmap fills the pixels and header that Apply uploads
 * later, so an object without a loaded image draws untextured. Kind and Border must be set before
 * loading because the usable size depends on them. Archives hold the settings and the bitmap's
 * path but no pixels, so loading an archive reads the image file again, as does copying an object.
 */
#include "trevik/scenes/texture.h"

#include <GL/gl.h>

#include <filesystem>

#include "lorvex/paths.h"
#include "platform/archive.h"
#include "platform/prompt.h"

namespace trevik {

namespace {
void Tell(const std::string& text, platform::PromptSeverity severity) {
    platform::ask(text, platform::PromptKind::ok, severity);
}
}  // namespace

// Finds the largest power of two, from 2 to 16384, that fits between the borders and adds the
// borders back. For n = 100 and a border of 1 the room is 98, the side 64 and the result 66.
// Returns 0 when not even 2 fits.
int TextureSide(int n, int border) {
    const int room = n - 2 * border;
    int side = 0;
    for (int p = 2; p <= 16384 && p <= room; p *= 2) side = p;
    return side == 0 ? 0 : side + 2 * border;
}

CTextureObject::CTextureObject(int kind) : Kind(kind) {}

CTextureObject::~CTextureObject() = default;

int CTextureObject::LoadBitmap(const std::string& path) {
    std::error_code error;
    // Passing the error code makes a file system failure count as a missing file instead of
    // throwing. A missing file leaves the previous image in place.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        Tell("File not found", platform::PromptSeverity::error);
        return 0;
    }
    // From here on the old image is gone, so any later failure leaves the object without one. The
    // new data stays in locals until every check has passed.
    pixels_.clear();
    info_.reset();
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<lorvex::BITMAPINFO> info;
    if (lorvex::BitmapLoad(path, pixels, info) == 0) return 0;
    const lorvex::BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biBitCount != 24 || header.biCompression != 0) {
        Tell("The bitmap file does not represent 24-bit bitmap!", platform::PromptSeverity::error);
        return 0;
    }
    // A negative height marks rows stored from the top. Its magnitude is taken so that the size
    // limit applies to both layouts before that layout is refused.
    const int width = header.biWidth, height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (height > kMaxTextureSide || width > kMaxTextureSide) {
        Tell("Bitmap is too large! Maximum allowed size is " + std::to_string(kMaxTextureSide), platform::PromptSeverity::error);
        return 0;
    }
    if (header.biHeight < 0) {
        Tell("The bitmap file stores its rows from the top; only bitmaps stored from the bottom row are textures.",
             platform::PromptSeverity::error);
        return 0;
    }
    const int usable_width = TextureSide(width, Border);
    // A 1D texture uses a single row, whatever the bitmap's height.
    const int usable_height = Kind == 1 ? 1 : TextureSide(height, Border);
    if (usable_width == 0 || usable_height == 0) {
        Tell("Bitmap size in pixels is " + std::to_string(height) + " * " + std::to_string(width) +
                 ", too small for a texture of its border.",
             platform::PromptSeverity::error);
        return 0;
    }
    if (Kind == 1) {
        if (height != 1 || width != usable_width)
            Tell("Bitmap height in pixels has to be 1 for 1D texturing.Only first stripe (1 pixel height) will be used.",
                 platform::PromptSeverity::warning);
    } else if (height != usable_height || width != usable_width) {
        Tell("Bitmap size in pixels is " + std::to_string(height) + " * " + std::to_string(width) + " which cannot \n" +
                 "be represented in powers of 2 (plus 2 if border is allowed).\n" +
                 "All textures should have both height and width represented\nas 2^k + 2(border) for proper fitting. "
                 "The image will be cut",
             platform::PromptSeverity::warning);
    }
    // The size messages above are only warnings. The image is brought to the usable size here, and
    // loading fails only if that step does.
    if ((height != usable_height || width != usable_width) &&
        lorvex::BitmapResizeImage(usable_height, usable_width, pixels, info.get()) == 0)
        return 0;
    pixels_ = std::move(pixels);
    info_ = std::move(info);
    return 1;
}

// Sends the image and all parameters again on every call, so changed settings take effect at the
// next drawing. It needs a current OpenGL context.
void CTextureObject::Apply(double t, bool two) {
    if (Enabled == 0 || !HasImage()) return;
    const GLenum target = two ? GL_TEXTURE_2D : GL_TEXTURE_1D;
    glEnable(target);
    // Rows of a 24-bit bitmap are padded to multiples of 4 bytes: 66 pixels take 198 bytes and
    // occupy 200.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const int width = info_->bmiHeader.biWidth, height = info_->bmiHeader.biHeight;
    // Bitmaps store blue first, hence GL_BGR. The width and height passed here include the border,
    // as TextureSide counted it.
    if (two)
        glTexImage2D(GL_TEXTURE_2D, Level, 3, width, height, Border, GL_BGR, GL_UNSIGNED_BYTE, pixels_.data());
    else
        glTexImage1D(GL_TEXTURE_1D, Level, 3, width, Border, GL_BGR, GL_UNSIGNED_BYTE, pixels_.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, EnvMode);
    const auto colour = [](const std::array<std::int32_t, 4>& c, GLfloat out[4]) {
        for (int k = 0; k < 3; ++k) out[k] = static_cast<GLfloat>(c[static_cast<std::size_t>(k)]) / 255.0f;
        // The fourth component is passed on undivided, while the three colours are scaled from
        // 0..255 to 0..1.
        out[3] = static_cast<GLfloat>(c[3]);
    };
    if (EnvMode == GL_BLEND) {
        GLfloat blend[4];
        colour(BlendColor, blend);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, blend);
    }
    // Coordinate generation is global OpenGL state, so it is switched off as well as on; otherwise
    // a texture without it would inherit the setting of one drawn earlier. The plane is evaluated
    // at time t and matters only in the two linear modes.
    const auto generate = [&](GLenum coordinate, GLenum enable, const std::array<CTimeFun, 4>& plane) {
        if (Generation != 0) {
            if (!glIsEnabled(enable)) glEnable(enable);
            glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, GenerationMode);
            GLfloat values[4];
            for (std::size_t k = 0; k < 4; ++k) values[k] = static_cast<GLfloat>(plane[k].ValueOr(t, 0));
            if (GenerationMode == GL_OBJECT_LINEAR) glTexGenfv(coordinate, GL_OBJECT_PLANE, values);
            else if (GenerationMode == GL_EYE_LINEAR) glTexGenfv(coordinate, GL_EYE_PLANE, values);
        } else if (glIsEnabled(enable)) {
            glDisable(enable);
        }
    };
    generate(GL_S, GL_TEXTURE_GEN_S, PlaneS);
    if (two) generate(GL_T, GL_TEXTURE_GEN_T, PlaneT);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, MagFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapS);
    if (two) glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapT);
    if (Border == 1) {
        GLfloat border[4];
        colour(BorderColor, border);
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    }
}

void CTextureObject::Apply1D(double t) { Apply(t, false); }
void CTextureObject::Apply2D(double t) { Apply(t, true); }

void CTextureObject::CopyTo(CTextureObject* other) const {
    if (other == nullptr || other == this) return;
    other->Kind = Kind;
    other->Enabled = Enabled;
    other->Level = Level;
    other->MinFilter = MinFilter;
    other->MagFilter = MagFilter;
    other->WrapS = WrapS;
    other->WrapT = WrapT;
    other->EnvMode = EnvMode;
    other->Border = Border;
    other->BorderColor = BorderColor;
    other->BlendColor = BlendColor;
    other->BitmapFile = BitmapFile;
    other->Generation = Generation;
    other->GenerationMode = GenerationMode;
    for (std::size_t k = 0; k < 4; ++k) {
        PlaneS[k].CopyTo(&other->PlaneS[k]);
        PlaneT[k].CopyTo(&other->PlaneT[k]);
    }
    // The copy loads its own pixels from the file, after Kind and Border have been set. Its
    // Enabled flag takes the result, so a failed load switches the copy off.
    if (!BitmapFile.empty()) other->Enabled = other->LoadBitmap(BitmapFile);
}

// The order of fields is the archive format and must match Load exactly. The application directory
// is written beside the bitmap path so that Load can compare it with the current one.
void CTextureObject::Store(platform::Archive& a, const std::string& app_dir) const {
    a << Kind << Enabled << Level << MinFilter << MagFilter << WrapS << WrapT << EnvMode << Border;
    for (std::int32_t c : BorderColor) a << c;
    for (std::int32_t c : BlendColor) a << c;
    a << app_dir << BitmapFile << Generation << GenerationMode;
    for (const CTimeFun& f : PlaneS) f.Store(a);
    for (const CTimeFun& f : PlaneT) f.Store(a);
}

void CTextureObject::Load(platform::Archive& a, const std::string& app_dir) {
    a >> Kind >> Enabled >> Level >> MinFilter >> MagFilter >> WrapS >> WrapT >> EnvMode >> Border;
    for (std::int32_t& c : BorderColor) a >> c;
    for (std::int32_t& c : BlendColor) a >> c;
    const std::string stored_dir = a.read_string();
    BitmapFile = a.read_string();
    a >> Generation >> GenerationMode;
    for (CTimeFun& f : PlaneS) f.Load(a);
    for (CTimeFun& f : PlaneT) f.Load(a);
    // OpenGL accepts only borders of 0 and 1. This has to happen before LoadBitmap, which computes
    // the usable size from the border.
    if (Border != 0 && Border != 1) Border = 0;
    if (!BitmapFile.empty()) {
        lorvex::CheckInstallationDir(BitmapFile, app_dir, stored_dir);
        // A failed load does not stop the archive from loading; Enabled keeps its stored value and
        // Apply draws nothing without an image.
        LoadBitmap(BitmapFile);
    }
}

}  // namespace trevik

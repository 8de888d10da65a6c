// Textures: the power-of-two fit of their bitmaps, the refusals, and the
// texture record.
#include "lorvex/bitmap.h"
#include "platform/archive.h"
#include "scene_fixture.h"
#include "trevik/scenes/texture.h"

namespace trevik::test {
namespace {

// Gives the texture tests real bitmap files in the scratch folder, which the base fixture deletes
// after each test.
class TextureTest : public SceneTest {
protected:
    // Writes a bitmap whose pixel bytes are all 0x40 and returns its path. A repeated name gives
    // the same path again, and a failed store fails the test but still returns the path.
    std::string Bitmap(const std::string& name, int width, int height, int bits = 24) {
        lorvex::BITMAPINFO info;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
        // An 8-bit bitmap carries a colour table of 256 entries of four bytes, so it has to be in
        // place before the file is stored.
        if (bits == 8) info.bmiExtra.assign(256 * 4, 0);
        const std::int64_t size = lorvex::BitmapImageSize(info.bmiHeader);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size), 0x40);
        const std::string path = (root_ / name).string();
        EXPECT_EQ(lorvex::BitmapStore(path, pixels, &info), 1);
        return path;
    }
};

TEST(TextureSides, PowersOfTwoPlusTheBorder) {
    struct Case {
        int n, border, side;
    };
    // The side is the largest power of two that fits into n less two border pixels per unit of
    // border, with the border added again: 256 with border 1 leaves 254, so 128 + 2 = 130. Nothing
    // below 2 counts, so 3 with border 1 gives 0, and 40000 shows the cap at 16384.
    const Case cases[] = {{256, 0, 256}, {256, 1, 130}, {3379, 0, 2048}, {3379, 1, 2050}, {100, 0, 64},
                          {2, 0, 2},     {1, 0, 0},     {3, 1, 0},       {40000, 0, 16384}};
    for (const Case& c : cases) EXPECT_EQ(TextureSide(c.n, c.border), c.side) << c.n << " border " << c.border;
}

TEST_F(TextureTest, BitmapsAreCutToPowersOfTwoOrRefused) {
    CTextureObject texture(2);
    EXPECT_EQ(texture.LoadBitmap(Bitmap("fits.bmp", 256, 256)), 1);
    EXPECT_TRUE(prompt_.texts().empty());
    EXPECT_EQ(texture.ImageWidth(), 256);

    // The same file no longer fits once a border is wanted, so this load asks a question and its
    // answer must be queued first.
    texture.Border = 1;
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_EQ(texture.LoadBitmap(Bitmap("fits.bmp", 256, 256)), 1);
    // A result of 0 from rfind at position 0 means "starts with"; the rest of the message is left
    // open.
    EXPECT_EQ(prompt_.texts().back().rfind("Bitmap size in pixels is 256 * 256 which cannot \n", 0), 0u);
    EXPECT_EQ(texture.ImageWidth(), 130);
    EXPECT_EQ(texture.ImageHeight(), 130);

    texture.Border = 0;
    prompt_.push_answer(platform::PromptAnswer::ok);
    // 3379 is the last size accepted; 3380 is refused below.
    EXPECT_EQ(texture.LoadBitmap(Bitmap("largest.bmp", 3379, 3379)), 1);
    EXPECT_EQ(texture.ImageWidth(), 2048);

    // Both bitmaps are written while this table is built. Each entry breaks one rule: the width,
    // the bit depth, or the file being there at all.
    const struct {
        std::string path;
        const char* says;
    } refused[] = {
        {Bitmap("wide.bmp", 3380, 4), "Bitmap is too large! Maximum allowed size is 3379"},
        {Bitmap("grey.bmp", 16, 16, 8), "The bitmap file does not represent 24-bit bitmap!"},
        {(root_ / "missing.bmp").string(), "File not found"},
    };
    for (const auto& r : refused) {
        prompt_.push_answer(platform::PromptAnswer::ok);
        EXPECT_EQ(texture.LoadBitmap(r.path), 0);
        EXPECT_EQ(prompt_.texts().back(), r.says);
    }
    EXPECT_FALSE(texture.HasImage() && texture.ImageWidth() == 3380);
}

TEST_F(TextureTest, OneDimensionalTexturesKeepOneRow) {
    CTextureObject strip(1);
    // The first bitmap has too many rows, the second a width that is cut from 100 to 64; both end
    // as 64 x 1.
    for (auto [w, h] : {std::pair{64, 4}, std::pair{100, 1}}) {
        prompt_.push_answer(platform::PromptAnswer::ok);
        EXPECT_EQ(strip.LoadBitmap(Bitmap("strip.bmp", w, h)), 1);
        EXPECT_EQ(prompt_.texts().back(),
                  "Bitmap height in pixels has to be 1 for 1D texturing.Only first stripe (1 pixel height) will be used.");
        EXPECT_EQ(strip.ImageWidth(), 64);
        EXPECT_EQ(strip.ImageHeight(), 1);
    }
}

TEST_F(TextureTest, TheRecordRoundTripsAndLoadKeepsEnabledCopyTakesTheLoad) {
    CTextureObject texture(2);
    texture.Enabled = 1;
    texture.EnvMode = 0x0BE2;  // GL_BLEND
    texture.BlendColor = {255, 0, 0, 0};
    texture.PlaneS[3].SetExpression("0.1*t");
    texture.BitmapFile = (root_ / "share/Scene Data/gone.bmp").string();  // not there
    platform::Archive out = platform::Archive::storing();
    // Store and Load are given the same folder, the one the bitmap path lies under, so the path
    // can come back unchanged.
    texture.Store(out, (root_ / "share").string() + "/");
    CTextureObject copy(2);
    prompt_.push_answer(platform::PromptAnswer::ok);  // "File not found" while loading
    platform::Archive in = platform::Archive::loading(out.bytes());
    copy.Load(in, (root_ / "share").string() + "/");
    EXPECT_EQ(copy.Enabled, 1);  // kept, although the bitmap is missing
    EXPECT_FALSE(copy.HasImage());
    // Storing the loaded copy again and comparing bytes covers every field in the record without
    // naming it.
    platform::Archive again = platform::Archive::storing();
    copy.Store(again, (root_ / "share").string() + "/");
    EXPECT_EQ(again.bytes(), out.bytes());

    CTextureObject target(2);
    prompt_.push_answer(platform::PromptAnswer::ok);
    // CopyTo loads the bitmap anew for the target, hence the second queued answer. The other
    // fields arrive although that load fails.
    copy.CopyTo(&target);
    EXPECT_EQ(target.Enabled, 0);  // the copy's load failed
    EXPECT_EQ(target.PlaneS[3].Text(), "0.1*t");
    EXPECT_EQ(target.BlendColor[0], 255);
}

}  // namespace
}  // namespace trevik::test

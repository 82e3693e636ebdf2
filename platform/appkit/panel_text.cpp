#include "platform/appkit/panel_text.hpp"

#include "platform/system/utf8.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace inkvane::appkit::paneltext {

namespace {

struct Font {
    std::mutex mutex;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool tried = false;
};

std::string sansSerifPath()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<FcChar8 const*>("sans-serif"));
    if (!pattern)
        return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<char const*>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

// The face, loaded on first use; null when there is no font. Lives for the process. Called under the font's mutex.
FT_Face face(Font& font)
{
    if (!font.tried) {
        font.tried = true;
        std::string path = sansSerifPath();
        if (!path.empty() && FT_Init_FreeType(&font.library) == 0
            && FT_New_Face(font.library, path.c_str(), 0, &font.face) != 0)
            font.face = nullptr;
    }
    return font.face;
}

Font& font()
{
    static Font& instance = *new Font;
    return instance;
}

// The next code point of well-formed UTF-8 text at i, advancing i.
char32_t nextCodePoint(std::string const& text, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; k < length && i + k < text.size(); ++k)
        c = (c << 6) | (byte(i + k) & 0x3F);
    i += length;
    return c;
}

// Blends one glyph's coverage over the image's pixels in colour.
void blend(PixelImage& image, FT_Bitmap const& bitmap, int left, int top, std::uint32_t colour, int clipRight)
{
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        int y = top + static_cast<int>(row);
        if (y < 0 || y >= image.height)
            continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            int x = left + static_cast<int>(column);
            if (x < 0 || x >= std::min(image.width, clipRight))
                continue;
            unsigned coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
            std::uint32_t& pixel = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            std::uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned over = (colour >> shift) & 0xFF;
                unsigned under = (pixel >> shift) & 0xFF;
                result |= ((over * coverage + under * (255 - coverage)) / 255) << shift;
            }
            pixel = result;
        }
    }
}

} // namespace

int draw(PixelImage& image, int x, int top, std::string_view utf8, int pixelSize, std::uint32_t colour, int maxWidth)
{
    auto& f = font();
    std::lock_guard lock(f.mutex);
    FT_Face fontFace = face(f);
    if (!fontFace || FT_Set_Pixel_Sizes(fontFace, 0, static_cast<FT_UInt>(std::max(pixelSize, 1))) != 0)
        return 0;
    int const baseline = top + static_cast<int>(fontFace->size->metrics.ascender >> 6);
    int const clipRight = x + maxWidth;
    std::string const text = system::sanitizeUtf8(utf8);
    int pen = x;
    for (std::size_t i = 0; i < text.size() && pen < clipRight;) {
        if (FT_Load_Char(fontFace, nextCodePoint(text, i), FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot glyph = fontFace->glyph;
        blend(image, glyph->bitmap, pen + glyph->bitmap_left, baseline - glyph->bitmap_top, colour, clipRight);
        pen += static_cast<int>(glyph->advance.x >> 6);
    }
    return std::min(pen, clipRight) - x;
}

} // namespace inkvane::appkit::paneltext

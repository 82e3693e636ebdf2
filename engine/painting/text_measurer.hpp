#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace inkvane {

enum class FontWeight { normal = 400, bold = 700 };

// The UI's default text families, first choice first: fonts missing on the machine are skipped.
inline constexpr char const* kDefaultFontFamilies = "Roboto, DejaVu Sans";

struct TextMetrics {
    double width = 0;
    double height = 0;
};

// Measures text as the UI lays it out: one left-to-right paragraph in the default families, a line per '\n',
// fractional widths. Needs no window or display. Results are cached, since stored text boxes are measured again on
// every bounds query; measuring is safe from any thread.
class TextMeasurer {
public:
    static TextMeasurer& shared();

    // Without maxWidth, lines are never wrapped; with it, they wrap at word (else character) boundaries.
    TextMetrics measure(std::string_view text, double fontSize, FontWeight weight = FontWeight::normal,
        std::optional<double> maxWidth = std::nullopt);

    ~TextMeasurer();
    TextMeasurer(TextMeasurer const&) = delete;
    TextMeasurer& operator=(TextMeasurer const&) = delete;

private:
    TextMeasurer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace inkvane

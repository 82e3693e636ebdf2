#pragma once

#include <cstddef>
#include <cstdint>

// The row work of the PNG encoder: pixels converted to the file's RGBA bytes, and the five row filters. Each runs 16
// bytes at a time where the processor allows; the scalar forms are the reference the fast ones must match byte for
// byte.
namespace inkvane::png {

enum Filter : std::uint8_t { none, sub, up, average, paeth };

// Premultiplied B, G, R, A words to straight R, G, B, A bytes, width pixels.
void convertRow(std::uint8_t const* premultiplied, int width, std::uint8_t* rgba);
void convertRowScalar(std::uint8_t const* premultiplied, int width, std::uint8_t* rgba);

// Filters a row of n bytes of RGBA pixels against the row above it (zeros above the first row) into out.
void filterRow(Filter f, std::uint8_t const* row, std::uint8_t const* above, std::size_t n, std::uint8_t* out);
void filterRowScalar(Filter f, std::uint8_t const* row, std::uint8_t const* above, std::size_t n, std::uint8_t* out);

} // namespace inkvane::png

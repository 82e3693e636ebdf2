#pragma once

#include "engine/painting/path.hpp"

#include <cstddef>

namespace inkvane::testing {

// The path of the first `verbs` verbs of `whole`, made by the calls that made them (not by cutting a copy).
inline Path pathOfFirstVerbs(Path const& whole, size_t verbs)
{
    Path path;
    Offset const* p = whole.points().data();
    for (size_t v = 0; v < verbs; p += Path::pointsOf(whole.verbs()[v]), ++v)
        switch (whole.verbs()[v]) {
        case PathVerb::move: path.moveTo(p[0].dx, p[0].dy); break;
        case PathVerb::line: path.lineTo(p[0].dx, p[0].dy); break;
        case PathVerb::quad: path.quadraticBezierTo(p[0].dx, p[0].dy, p[1].dx, p[1].dy); break;
        case PathVerb::cubic: path.cubicTo(p[0].dx, p[0].dy, p[1].dx, p[1].dy, p[2].dx, p[2].dy); break;
        case PathVerb::close: path.close(); break;
        }
    return path;
}

} // namespace inkvane::testing

// Building a Layout from Params: paragraphs, line breaking with the engine,
// soft hyphens, line limits and ellipsis, line metrics, alignment.
#pragma once

#include <functional>
#include <memory>

#include "weft/internal/text/engine.h"
#include "weft/internal/text/hooks.h"
#include "weft/internal/text/layout.h"

namespace weft::text {

// Answers the engine font for a style (null when the engine has none).
using FontFor = std::function<const Font*(const Style& style, bool tabs)>;

// Lays out a request from scratch.
std::shared_ptr<Layout> BuildLayout(engine& eng, const FontFor& fontFor, const Hooks& hooks,
                                    const Params& p, const std::string& systemLang);

// Places the lines of a layout horizontally for its Params (alignment,
// indent, justification); used after building and for cheap re-layout when
// only the width changed.
void AlignLines(Layout& layout, const Hooks& hooks);

}  // namespace weft::text

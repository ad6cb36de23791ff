// Translation folding: while transitions animate positions, most ops carry a
// pure translation. Renderers fold those into the op's own geometry so the
// fast untransformed paths draw them.
#pragma once

#include "weft/internal/scene/scene.h"

namespace weft::scene {

// Switched on once by the toolkit when transitions animate positions.
void EnableFoldTranslations();
bool FoldTranslationsEnabled();

// Folds pure translations in place. Pass a copy: the painter's scene must
// stay unchanged. Fills, shadows and push clips fold for any offset; images
// and glyph runs only for whole-pixel offsets (glyph runs only when no glyph
// has its own transform); pop clips, effects and holes never fold.
void FoldTranslations(Scene& scene);

}  // namespace weft::scene

// The UI toolkit's public surface for view code.
#pragma once

#include "weft/ui/color.h"
#include "weft/ui/element.h"
#include "weft/ui/theme.h"

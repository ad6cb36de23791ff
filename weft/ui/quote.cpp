/*
 * Formats floats for diagnostics through base's shortest-decimal writer.
 */
#include "weft/ui/quote.h"

#include "base/decimal.h"

namespace weft::ui {

std::string formatFloat(double v) { return base::ShortestDecimal(v); }

}  // namespace weft::ui

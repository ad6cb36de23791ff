#include "weft/internal/text/platform_engine.h"
#include "weft/internal/text/stub_engine.h"

namespace weft::text {

// Without a native text stack the stub engine keeps layout working.
std::unique_ptr<engine> NewPlatformEngine() { return std::make_unique<StubEngine>(); }

}  // namespace weft::text

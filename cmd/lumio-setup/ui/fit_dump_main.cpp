// lumio-fit-check DUMP...: the fit rules of the wizard over the layout dumps
// a window wrote (WEFT_LAYOUT_DUMP). Prints every broken rule and exits 1
// when there is one, 2 when a dump cannot be read; silent and 0 otherwise.
#include <cstdio>

#include "base/file.h"
#include "cmd/lumio-setup/ui/fit_dump.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lumio-fit-check DUMP...\n");
    return 2;
  }
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    auto text = base::ReadFile(argv[i]);
    if (!text) {
      std::fprintf(stderr, "lumio-fit-check: %s\n", text.error().Message().c_str());
      return 2;
    }
    for (const std::string& p : lumio::setup::testing::dumpFitProblems(*text)) {
      std::printf("%s: %s\n", argv[i], p.c_str());
      rc = 1;
    }
  }
  return rc;
}

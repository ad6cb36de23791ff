// Where benchmark figures are collected: one JSON line per figure appended to
// the file named by LUMIO_BENCH_RESULTS (nothing when it is unset).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {

inline void AppendResult(std::string_view name, double value, std::string_view unit) {
  const char* path = std::getenv("LUMIO_BENCH_RESULTS");
  if (path == nullptr || *path == '\0') return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "{\"name\":\"%.*s\",\"value\":%.10g,\"unit\":\"%.*s\"}\n",
                 static_cast<int>(name.size()), name.data(), value, static_cast<int>(unit.size()),
                 unit.data());
    std::fclose(f);
  }
}

}  // namespace bench

# Text layouts per second with the stub engine: first layouts (empty cache)
# and cached ones, over the setup's typical labels.
lumio_bench(text_bench SOURCES text_bench.cpp DEPS weft_text)

# Flex layout of 1k and 10k node trees: a first layout (no cached boxes) and
# a cached relayout of the unchanged tree, in microseconds per node.
lumio_bench(layout_bench SOURCES layout_bench.cpp DEPS weft_ui weft_ui_testing)

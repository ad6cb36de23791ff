# AnimateTo per animated value: 1,000 moving springs built and stepped per frame.
lumio_bench(animate_bench SOURCES animate_bench.cpp DEPS weft_ui weft_ui_testing)

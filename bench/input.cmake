# Hit testing in a 10k-element hit list and a click through to the frame
# that shows it, headless.
lumio_bench(input_bench SOURCES input_bench.cpp DEPS weft_ui weft_ui_testing)

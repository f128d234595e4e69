# Benchmarks: in-process figures with Google Benchmark. They are never part of
# the test suite; `make bench` runs them and prints their tables.
find_package(benchmark REQUIRED)

add_executable(core_bench bench/core_bench.cpp)
target_link_libraries(core_bench PRIVATE vistrel_config vistrel_i18n vistrel_playlist
    benchmark::benchmark)
target_compile_definitions(core_bench PRIVATE VISTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

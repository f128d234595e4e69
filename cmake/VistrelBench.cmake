# Benchmarks: in-process figures with Google Benchmark. They are never part of
# the test suite; `make bench` runs them and prints their tables.
find_package(benchmark REQUIRED)

add_executable(core_bench bench/core_bench.cpp)
target_link_libraries(core_bench PRIVATE vistrel_config vistrel_i18n vistrel_playlist
    benchmark::benchmark)
target_compile_definitions(core_bench PRIVATE VISTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Bare libVLC playback into a plain X window: the baseline the whole-process
# comparison measures the program against.
add_executable(bare_vlc_player bench/bare_vlc_player.cpp)
target_link_libraries(bare_vlc_player PRIVATE vistrel_vlc PkgConfig::X11)

add_executable(playback_probe bench/playback_probe.cpp)
target_link_libraries(playback_probe PRIVATE PkgConfig::X11)

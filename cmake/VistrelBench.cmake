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

# The application object in process: CPU while paused and the gap between
# clips at an end-of-video transition (bench/playback_extra runs it).
add_executable(transition_gap bench/transition_gap.cpp)
target_link_libraries(transition_gap PRIVATE vistrel_app PkgConfig::X11)
target_compile_definitions(transition_gap PRIVATE VISTREL_APP_DIR="${VISTREL_APP_DIR}")
add_dependencies(transition_gap vistrel_shipped_files)

# The snapshot at 1920x1080 on a private Xvfb: capture, PNG encoding and the
# whole snapshot against the plain XGetImage + default libpng path.
add_executable(snapshot_bench bench/snapshot_bench.cpp)
target_link_libraries(snapshot_bench PRIVATE vistrel_snapshot vistrel_platform PkgConfig::X11
    PkgConfig::LIBPNG)

# Applying a theme and the mini bar switches, in process at 1920x1080
# (bench/mini_bar_theme runs it on a private Xvfb).
add_executable(mini_bar_theme_bench bench/mini_bar_theme_bench.cpp)
target_link_libraries(mini_bar_theme_bench PRIVATE vistrel_app PkgConfig::X11)
target_compile_definitions(mini_bar_theme_bench PRIVATE VISTREL_APP_DIR="${VISTREL_APP_DIR}")
add_dependencies(mini_bar_theme_bench vistrel_shipped_files)

# The playlist panel on a private Xvfb: opening it with 100 to 10,000
# entries, the refresh after a video change and its memory, against a plain
# toplevel measured in the same run.
add_executable(playlist_panel_bench bench/playlist_panel_bench.cpp)
target_link_libraries(playlist_panel_bench PRIVATE vistrel_ui vistrel_test_support)
target_compile_definitions(playlist_panel_bench PRIVATE VISTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The global hotkey listener on a private Xvfb: XTEST press to action on the
# Tk thread, and the listener's CPU while typing and idle.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
add_executable(hotkey_bench bench/hotkey_bench.cpp)
target_link_libraries(hotkey_bench PRIVATE vistrel_platform vistrel_tk vistrel_test_support
    PkgConfig::X11 PkgConfig::XI PkgConfig::XTST)

find_package(GTest REQUIRED)
include(GoogleTest)

add_library(vistrel_test_support STATIC
    tests/support/temp_dir.cpp
    tests/support/process.cpp
    tests/support/private_xvfb.cpp
    tests/support/pointer.cpp
    tests/support/program_folder.cpp
    tests/support/program_probe.cpp
    tests/support/test_clips.cpp)
target_include_directories(vistrel_test_support PUBLIC tests src)
target_link_libraries(vistrel_test_support PUBLIC GTest::gtest nlohmann_json::nlohmann_json)
target_compile_definitions(vistrel_test_support PRIVATE VISTREL_APP_DIR="${VISTREL_APP_DIR}")

# The application object in process: through the real start-up, driven by
# steps (app_steps), or one object kept for a whole test process
# (app_harness). Their program folders are copies of the built one.
add_library(vistrel_app_test_support STATIC
    tests/support/app_steps.cpp
    tests/support/app_harness.cpp)
target_link_libraries(vistrel_app_test_support PUBLIC vistrel_app vistrel_test_support)
add_dependencies(vistrel_app_test_support vistrel)

# vistrel_unit_test(NAME sources... LIBS libs...): a test binary that needs no
# display. Its cases run in parallel with everything else.
function(vistrel_unit_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vistrel_test_support GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        VISTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VISTREL_APP_DIR="${VISTREL_APP_DIR}")
    gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
endfunction()

# vistrel_display_test(NAME sources... LIBS libs...): a test binary that talks
# to the X server in $DISPLAY. Display tests share one server and may change
# its state (monitors, focus, pointer), so they never run at the same time.
#
# WM: the binary's cases also belong to the window-manager tier (label `wm`):
# windows that stack, take the focus or open dialogs behave differently under
# a window manager and a compositor, so the test script runs these again there.
#
# With VISTREL_DISPLAY_TESTS off the target is still declared (later lines may
# refer to it) but neither built by default nor registered with CTest.
function(vistrel_display_test name)
    cmake_parse_arguments(ARG "WM" "" "SOURCES;LIBS" ${ARGN})
    if(VISTREL_DISPLAY_TESTS)
        add_executable(${name} ${ARG_SOURCES})
    else()
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vistrel_test_support GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        VISTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VISTREL_APP_DIR="${VISTREL_APP_DIR}")
    if(NOT VISTREL_DISPLAY_TESTS)
        return()
    endif()
    gtest_discover_tests(${name} PROPERTIES LABELS display RESOURCE_LOCK x_display
        DISCOVERY_TIMEOUT 30)
    if(ARG_WM)
        # Two labels cannot pass through the discovery's property words (the
        # list is split, losing the lock too): they are set once the
        # discovered tests are known, by a file CTest reads after them.
        set(wm_labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_wm_labels.cmake)
        file(WRITE ${wm_labels}
            "foreach(test IN LISTS ${name}_TESTS)\n"
            "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"display;wm\")\n"
            "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wm_labels})
    endif()
endfunction()

# ---- core ----
vistrel_unit_test(config_tests
    SOURCES tests/unit/config_test.cpp tests/unit/json_format_test.cpp
    LIBS vistrel_config)
vistrel_unit_test(utf8_tests SOURCES tests/unit/utf8_test.cpp LIBS vistrel_utf8)
vistrel_unit_test(i18n_tests
    SOURCES tests/unit/i18n_test.cpp tests/unit/locale_tables_test.cpp
    LIBS vistrel_i18n)
vistrel_unit_test(monitor_tests
    SOURCES tests/unit/monitor_test.cpp
    LIBS vistrel_monitor)
vistrel_unit_test(playlist_tests
    SOURCES tests/unit/playlist_test.cpp tests/unit/playlist_navigation_test.cpp
    LIBS vistrel_playlist)

# ---- test support ----
vistrel_unit_test(process_tests SOURCES tests/unit/process_test.cpp)

# ---- Tk layer ----
vistrel_display_test(tk_tests
    SOURCES tests/display/tk_test.cpp
    LIBS vistrel_tk)

# ---- platform ----
vistrel_display_test(randr_monitor_tests
    SOURCES tests/display/randr_monitor_test.cpp
    LIBS vistrel_platform)
vistrel_unit_test(window_shape_tests
    SOURCES tests/unit/window_shape_test.cpp
    LIBS vistrel_platform)
vistrel_unit_test(spawn_tests
    SOURCES tests/unit/spawn_test.cpp
    LIBS vistrel_platform)
vistrel_display_test(x11_window_tests WM
    SOURCES tests/display/x11_window_test.cpp
    LIBS vistrel_platform vistrel_tk)

# ---- libVLC ----
vistrel_unit_test(media_location_tests
    SOURCES tests/unit/media_location_test.cpp
    LIBS vistrel_vlc)
vistrel_display_test(vlc_player_tests
    SOURCES tests/display/vlc_player_test.cpp
    LIBS vistrel_vlc vistrel_tk)

# ---- application ----
vistrel_unit_test(theme_tests
    SOURCES tests/unit/theme_test.cpp
    LIBS vistrel_theme)
vistrel_unit_test(startup_log_tests
    SOURCES tests/unit/startup_log_test.cpp
    LIBS vistrel_startup_log)
vistrel_display_test(logo_tests
    SOURCES tests/display/logo_test.cpp
    LIBS vistrel_logo)
vistrel_unit_test(app_logic_tests
    SOURCES tests/unit/app_logic_test.cpp
    LIBS vistrel_app_logic)
vistrel_display_test(app_tests
    SOURCES tests/display/app_test.cpp
    LIBS vistrel_app)
# Drives the built program itself.
vistrel_display_test(program_tests
    SOURCES tests/display/program_test.cpp
    LIBS vistrel_platform vistrel_config PkgConfig::X11)
add_dependencies(program_tests vistrel)

# ---- seek bar ----
vistrel_unit_test(timeline_unit_tests
    SOURCES tests/unit/timeline_test.cpp
    LIBS vistrel_ui)
vistrel_display_test(timeline_display_tests
    SOURCES tests/display/timeline_test.cpp
    LIBS vistrel_ui)

# ---- effects panel ----
vistrel_unit_test(effects_panel_unit_tests
    SOURCES tests/unit/effects_panel_test.cpp
    LIBS vistrel_ui)
vistrel_display_test(effects_panel_display_tests WM
    SOURCES tests/display/effects_panel_test.cpp
    LIBS vistrel_ui)

# ---- control window placement and shutdown ----
vistrel_unit_test(placement_tests
    SOURCES tests/unit/placement_test.cpp
    LIBS vistrel_app_logic)
# Drives the built program itself.
vistrel_display_test(control_window_tests WM
    SOURCES tests/display/control_window_test.cpp
    LIBS vistrel_platform vistrel_config vistrel_app_logic PkgConfig::X11)
add_dependencies(control_window_tests vistrel)

# ---- video effects ----
vistrel_unit_test(effects_unit_tests
    SOURCES tests/unit/effects_logic_test.cpp tests/unit/effects_timing_test.cpp
    LIBS vistrel_app_logic)
# The application in process, on a real clip (each test starts Tk once).
vistrel_display_test(effects_display_tests
    SOURCES tests/display/effects_test.cpp
    LIBS vistrel_app_test_support)

# ---- playback commands and the watchdog ----
vistrel_unit_test(playback_unit_tests
    SOURCES tests/unit/watchdog_logic_test.cpp tests/unit/playback_text_test.cpp
    LIBS vistrel_app_logic)
vistrel_display_test(playback_display_tests
    SOURCES tests/display/playback_test.cpp
    LIBS vistrel_app_test_support)
add_dependencies(playback_display_tests vistrel)

# ---- window modes: opacity, corners, full screen, move and resize ----
vistrel_unit_test(window_modes_unit_tests
    SOURCES tests/unit/window_modes_logic_test.cpp
    LIBS vistrel_app_logic vistrel_platform)
# The application in process on a private two-monitor Xvfb.
vistrel_display_test(window_modes_display_tests WM
    SOURCES tests/display/window_modes_test.cpp
    LIBS vistrel_app_test_support PkgConfig::X11)

# ---- control window setting rows, panel colour, monitor choice ----
vistrel_unit_test(setting_rows_unit_tests
    SOURCES tests/unit/setting_rows_logic_test.cpp
    LIBS vistrel_app_logic)
# The application in process (each test starts Tk once).
vistrel_display_test(setting_rows_display_tests WM
    SOURCES tests/display/setting_rows_test.cpp
    LIBS vistrel_app_test_support)

# ---- playlist commands ----
vistrel_unit_test(playlist_commands_unit_tests
    SOURCES tests/unit/video_file_types_test.cpp
    LIBS vistrel_app_logic vistrel_playlist)
# The application in process with Tk's own choosers (one Tk per process).
vistrel_display_test(playlist_commands_display_tests WM
    SOURCES tests/display/playlist_commands_test.cpp
    LIBS vistrel_app_test_support)

# ---- snapshot ----
vistrel_unit_test(snapshot_unit_tests
    SOURCES tests/unit/snapshot_file_test.cpp tests/unit/screen_capture_test.cpp
    LIBS vistrel_snapshot vistrel_platform PkgConfig::LIBPNG)
# Captures on the server in $DISPLAY and on private ones; the application in
# process for the snapshot command.
vistrel_display_test(snapshot_display_tests
    SOURCES tests/display/snapshot_test.cpp
    LIBS vistrel_app_test_support PkgConfig::X11 PkgConfig::LIBPNG)

# ---- start at log-in ----
vistrel_unit_test(autostart_tests
    SOURCES tests/unit/autostart_entry_test.cpp
    LIBS vistrel_autostart)
# The control window's switch, in process.
vistrel_display_test(autostart_display_tests
    SOURCES tests/display/autostart_test.cpp
    LIBS vistrel_app_test_support)

# ---- interface languages in the control window, with the installed fonts ----
vistrel_display_test(locale_fit_display_tests WM
    SOURCES tests/display/locale_fit_test.cpp
    LIBS vistrel_app_test_support)

# ---- mini bar, settings pop-up and colour themes ----
vistrel_unit_test(mini_bar_theme_unit_tests
    SOURCES tests/unit/mini_bar_theme_test.cpp
    LIBS vistrel_app_logic vistrel_theme vistrel_ui)
# The application in process: one object for most tests, the real start-up
# and shutdown for the closing test.
vistrel_display_test(mini_bar_theme_display_tests WM
    SOURCES tests/display/mini_bar_theme_test.cpp
    LIBS vistrel_app_test_support)

# ---- playlist panel and row actions ----
vistrel_unit_test(playlist_panel_unit_tests
    SOURCES tests/unit/playlist_panel_logic_test.cpp tests/unit/file_rename_test.cpp
    LIBS vistrel_ui vistrel_platform)
# The file-manager call against a fake FileManager1 service: every run of the
# binary, the listing of its tests included, is on a private session bus.
add_executable(file_manager_tests tests/unit/file_manager_test.cpp)
target_link_libraries(file_manager_tests PRIVATE vistrel_platform PkgConfig::SYSTEMD
    vistrel_test_support GTest::gtest_main)
set_target_properties(file_manager_tests PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/with-private-session-bus)
gtest_discover_tests(file_manager_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
# The panel in process: the real application object, its control window and
# the panel driven with xdotool; the rename prompt and error boxes through
# their own buttons.
vistrel_display_test(playlist_panel_display_tests WM
    SOURCES tests/display/playlist_panel_test.cpp
    LIBS vistrel_app_test_support)

# ---- global hotkeys, the help window and the binding editor ----
vistrel_unit_test(hotkey_unit_tests
    SOURCES tests/unit/hotkeys_test.cpp tests/unit/help_window_test.cpp
    LIBS vistrel_hotkeys vistrel_ui)
# The application in process through its real start-up; keys come from
# XTEST (xdotool), as a user's would. The binding editor takes the focus.
vistrel_display_test(hotkey_display_tests WM
    SOURCES tests/display/hotkeys_test.cpp
    LIBS vistrel_app_test_support vistrel_tray_test_support)

# ---- the program's window order, with and without a window manager ----
vistrel_unit_test(stacking_logic_tests
    SOURCES tests/unit/stacking_logic_test.cpp
    LIBS vistrel_app_logic)
# The application in process with another program's window, Tk's dialogs
# and lists, clicked with xdotool.
vistrel_display_test(stacking_display_tests WM
    SOURCES tests/display/stacking_test.cpp
    LIBS vistrel_app_test_support PkgConfig::X11)

# ---- tray icon, notifications, tray wiring and the update check ----
vistrel_unit_test(update_check_unit_tests
    SOURCES tests/unit/update_check_logic_test.cpp tests/unit/update_check_request_test.cpp
    LIBS vistrel_app_logic vistrel_update_request)
vistrel_unit_test(tray_unit_tests
    SOURCES tests/unit/tray_test.cpp
    LIBS vistrel_tray vistrel_app_logic PkgConfig::MAGICKPP)
# A tray host of the tests' own (a panel that can be restarted at will).
add_library(vistrel_tray_test_support STATIC tests/support/fake_tray_manager.cpp)
target_include_directories(vistrel_tray_test_support PUBLIC tests)
target_link_libraries(vistrel_tray_test_support PUBLIC PkgConfig::X11)
vistrel_display_test(tray_display_tests
    SOURCES tests/display/tray_test.cpp
    LIBS vistrel_tray vistrel_tray_test_support PkgConfig::SYSTEMD)
# The tray icon in the real desktop trays (trayer, tint2), as docks of a
# desktop with a window manager.
vistrel_display_test(tray_host_display_tests WM
    SOURCES tests/display/tray_host_test.cpp
    LIBS vistrel_tray PkgConfig::X11)
# The tray wired into the program, in process (one Tk per process).
vistrel_display_test(tray_wiring_display_tests WM
    SOURCES tests/display/tray_wiring_test.cpp
    LIBS vistrel_app_test_support vistrel_tray_test_support)

# ---- fonts for every character the program shows ----
# The program's windows in process, each character checked against the font
# Tk draws it with (fontconfig's fc-list).
vistrel_display_test(glyph_font_display_tests
    SOURCES tests/display/glyph_fonts_test.cpp
    LIBS vistrel_app_test_support vistrel_utf8)

# ---- the mini bar on screens of 1080, 1440 and 2160 pixels ----
# The program's start-up in process, each on a private Xvfb of that size.
vistrel_display_test(mini_bar_screen_display_tests
    SOURCES tests/display/mini_bar_screens_test.cpp
    LIBS vistrel_app_test_support)

# Libraries, the executable, its shipped files, tests and benchmarks.
# Each module is its own static library so it can be built and tested alone.

# ---- core (no Tk, no X11, no libVLC) ----
add_library(vistrel_utf8 STATIC src/core/utf8.cpp)
target_include_directories(vistrel_utf8 PUBLIC src)

add_library(vistrel_paths STATIC src/core/paths.cpp src/core/file_append.cpp src/core/file_read.cpp)
target_include_directories(vistrel_paths PUBLIC src)

add_library(vistrel_config STATIC
    src/core/config.cpp
    src/core/json_format.cpp)
target_link_libraries(vistrel_config PUBLIC vistrel_paths vistrel_utf8 nlohmann_json::nlohmann_json
    Threads::Threads)

add_library(vistrel_i18n STATIC src/core/i18n.cpp)
target_link_libraries(vistrel_i18n PUBLIC vistrel_paths nlohmann_json::nlohmann_json)

add_library(vistrel_monitor STATIC src/core/monitor.cpp)
target_include_directories(vistrel_monitor PUBLIC src)

# Hotkey actions, combination strings and the key matcher.
add_library(vistrel_hotkeys STATIC src/core/hotkeys.cpp)
target_link_libraries(vistrel_hotkeys PUBLIC nlohmann_json::nlohmann_json)
target_include_directories(vistrel_hotkeys PUBLIC src)

add_library(vistrel_playlist STATIC src/core/playlist.cpp src/core/playlist_navigation.cpp)
target_link_libraries(vistrel_playlist PUBLIC vistrel_config)

# ---- platform (X11) ----
add_library(vistrel_platform STATIC
    src/platform/desktop_notification.cpp
    src/platform/file_manager.cpp
    src/platform/file_rename.cpp
    src/platform/hotkey_listener.cpp
    src/platform/randr_monitor_source.cpp
    src/platform/screen_capture.cpp
    src/platform/spawn.cpp
    src/platform/window_shape.cpp
    src/platform/x11_window.cpp
    src/platform/x_errors.cpp
    src/platform/xembed_tray.cpp)
target_include_directories(vistrel_platform PUBLIC src)
# Tk only for its error-handler hook (x_errors.cpp); no Tk type leaves the library.
# sd-bus for the file manager call and notifications.
target_link_libraries(vistrel_platform PUBLIC vistrel_monitor vistrel_hotkeys Threads::Threads
    PRIVATE PkgConfig::X11 PkgConfig::XI PkgConfig::TCLTK PkgConfig::SYSTEMD)

# The autostart desktop entry: files only, so it is tested without a display.
add_library(vistrel_autostart STATIC src/platform/autostart_entry.cpp)
target_include_directories(vistrel_autostart PUBLIC src)
target_link_libraries(vistrel_autostart PRIVATE vistrel_utf8)

# ---- Tk layer ----
add_library(vistrel_tk STATIC
    src/tk/command.cpp
    src/tk/dispatcher.cpp
    src/tk/error_log.cpp
    src/tk/interpreter.cpp
    src/tk/termination_signals.cpp
    src/tk/timer_queue.cpp
    src/tk/value.cpp)
target_include_directories(vistrel_tk PUBLIC src)
target_link_libraries(vistrel_tk PUBLIC PkgConfig::TCLTK Threads::Threads)

# ---- palette, themes, logo, start-up log ----
# The palette is the widgets' own type: the seek bar and panels use it
# without depending on the application.
add_library(vistrel_palette STATIC src/ui/palette.cpp)
target_include_directories(vistrel_palette PUBLIC src)

add_library(vistrel_theme STATIC src/app/theme.cpp)
target_include_directories(vistrel_theme PUBLIC src)
target_link_libraries(vistrel_theme PUBLIC vistrel_config vistrel_palette)

add_library(vistrel_startup_log STATIC src/app/startup_log.cpp)
target_include_directories(vistrel_startup_log PUBLIC src)
target_link_libraries(vistrel_startup_log PUBLIC vistrel_paths)

pkg_check_modules(MAGICKPP REQUIRED IMPORTED_TARGET Magick++)
# The product icon as pixels, for the logo and the tray picture.
add_library(vistrel_icon_image STATIC src/core/icon_image.cpp)
target_include_directories(vistrel_icon_image PUBLIC src)
target_link_libraries(vistrel_icon_image PRIVATE PkgConfig::MAGICKPP)

add_library(vistrel_logo STATIC src/app/logo.cpp)
target_include_directories(vistrel_logo PUBLIC src)
target_link_libraries(vistrel_logo PUBLIC vistrel_tk PRIVATE vistrel_icon_image PkgConfig::MAGICKPP)

# Snapshot file names and the PNG writer.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
add_library(vistrel_snapshot STATIC src/app/snapshot_file.cpp)
target_include_directories(vistrel_snapshot PUBLIC src)
target_link_libraries(vistrel_snapshot PRIVATE vistrel_paths PkgConfig::LIBPNG)

# ---- tray icon: its picture, menu, log and loop thread ----
add_library(vistrel_tray STATIC
    src/tray/tray.cpp
    src/tray/tray_log.cpp
    src/tray/tray_menu.cpp
    src/tray/tray_picture.cpp)
target_include_directories(vistrel_tray PUBLIC src)
target_link_libraries(vistrel_tray PUBLIC vistrel_platform vistrel_paths Threads::Threads
    PRIVATE vistrel_icon_image PkgConfig::MAGICKPP)

# ---- update check: the release request (libcurl) ----
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
add_library(vistrel_update_request STATIC src/app/update_check_request.cpp)
target_include_directories(vistrel_update_request PUBLIC src)
target_link_libraries(vistrel_update_request PUBLIC vistrel_app_logic PRIVATE PkgConfig::CURL)

# ---- libVLC (opened with dlopen at run time; its headers give types only) ----
add_library(vistrel_vlc STATIC
    src/vlc/libvlc_api.cpp
    src/vlc/media_location.cpp
    src/vlc/player.cpp)
target_include_directories(vistrel_vlc PUBLIC src)
target_link_libraries(vistrel_vlc PUBLIC ${CMAKE_DL_LIBS})

# ---- floating panels and the seek bar (Tk widgets of their own) ----
add_library(vistrel_ui STATIC
    src/ui/binding_editor.cpp
    src/ui/effects_panel.cpp
    src/ui/help_window.cpp
    src/ui/panel_parts.cpp
    src/ui/playlist_panel.cpp
    src/ui/playlist_panel_logic.cpp
    src/ui/settings_popup.cpp
    src/ui/text_prompt.cpp
    src/ui/timeline.cpp)
target_include_directories(vistrel_ui PUBLIC src)
target_link_libraries(vistrel_ui PUBLIC vistrel_tk vistrel_palette vistrel_config vistrel_i18n
    vistrel_hotkeys vistrel_playlist vistrel_utf8 vistrel_platform)

# ---- the application object and its start-up ----
# Pure rules (scale, rectangles, label texts, facility paths): unit-tested
# without a display.
add_library(vistrel_app_logic STATIC
    src/app/facilities.cpp
    src/app/interface_scale.cpp
    src/app/effects_logic.cpp
    src/app/mini_bar_logic.cpp
    src/app/monitor_choice_logic.cpp
    src/app/panel_color_logic.cpp
    src/app/playlist_label.cpp
    src/app/stacking_logic.cpp
    src/app/update_check_logic.cpp
    src/app/video_file_types.cpp
    src/app/watchdog_logic.cpp
    src/app/window_modes_logic.cpp)
target_include_directories(vistrel_app_logic PUBLIC src)
target_link_libraries(vistrel_app_logic PUBLIC vistrel_monitor vistrel_config)

add_library(vistrel_app STATIC
    src/app/app.cpp
    src/app/autostart.cpp
    src/app/control_placement.cpp
    src/app/control_setting_rows.cpp
    src/app/control_window.cpp
    src/app/effects.cpp
    src/app/hotkeys.cpp
    src/app/mini_bar.cpp
    src/app/monitor_choice.cpp
    src/app/panel_color.cpp
    src/app/playback.cpp
    src/app/playlist_commands.cpp
    src/app/playlist_panel.cpp
    src/app/resize_mode.cpp
    src/app/session_end.cpp
    src/app/shutdown.cpp
    src/app/snapshot.cpp
    src/app/stacking.cpp
    src/app/startup.cpp
    src/app/theme_apply.cpp
    src/app/tray_wiring.cpp
    src/app/update_check.cpp
    src/app/wallpaper.cpp
    src/app/watchdog.cpp
    src/app/window_modes.cpp)
target_link_libraries(vistrel_app PUBLIC vistrel_app_logic vistrel_tk vistrel_config vistrel_i18n
    vistrel_platform vistrel_playlist vistrel_theme vistrel_logo vistrel_startup_log vistrel_vlc
    vistrel_ui vistrel_autostart vistrel_snapshot vistrel_tray vistrel_update_request)

# ---- the program ----
add_executable(vistrel src/main.cpp)
target_link_libraries(vistrel PRIVATE vistrel_app PkgConfig::X11)
set_target_properties(vistrel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VISTREL_APP_DIR})

# Shipped files are copied beside the executable on every build.
add_custom_target(vistrel_shipped_files ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/locales ${VISTREL_APP_DIR}/locales
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/templates ${VISTREL_APP_DIR}/templates
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${VISTREL_APP_DIR}/assets
    COMMENT "Copying locales, templates and assets into ${VISTREL_APP_DIR}")
add_dependencies(vistrel vistrel_shipped_files)

if(VISTREL_TESTS)
    enable_testing()
    include(cmake/VistrelTests.cmake)
endif()
if(VISTREL_BENCH AND NOT VISTREL_SANITIZE)
    include(cmake/VistrelBench.cmake OPTIONAL)
endif()

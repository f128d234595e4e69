// The snapshot: a picture of every monitor saved as a PNG under the user's
// Pictures folder. It runs on the Tk thread from start to end, so the event
// loop waits for the capture and the file (under 200 ms at 1080p); the
// video keeps playing in libVLC's own threads meanwhile.

#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/snapshot_file.hpp"
#include "app/startup_log.hpp"
#include "core/i18n.hpp"
#include "platform/screen_capture.hpp"
#include "tk/interpreter.hpp"
#include "tray/tray.hpp"

namespace vistrel {
namespace {

// Every missing folder on the way is made; one that exists is used as it is.
void create_folder(const std::filesystem::path& folder) {
    try {
        std::filesystem::create_directories(folder);
    } catch (const std::filesystem::filesystem_error& e) {
        throw SnapshotError("cannot create the folder " + folder.string() + ": " +
                            e.code().message());
    }
}

}  // namespace

void DoruVuvuziduzApp::take_snapshot() {
    // Once the root window is gone there is no display left to capture (a
    // hotkey press may still arrive while the program closes).
    if (!facilities.imaging || closing) {
        return;
    }
    std::string failure;
    try {
        const std::filesystem::path folder = snapshot_folder(home_folder());
        create_folder(folder);
        const std::filesystem::path file = folder / snapshot_file_name(std::time(nullptr));
        const platform::RgbImage image = platform::capture_screen(display());
        write_png(file, image.width, image.height, image.pixels);
        // Saved. Only a tray icon tells the user so, whatever the
        // notification setting says; without one nothing is shown.
        if (tray_icon) {
            tray_icon->show_notification(t("tray_snapshot_saved_title"), file.filename().string());
        }
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    startup_log("Snapshot failed: " + failure);
    try {
        tk.call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title",
                 t("dlg_snapshot_title"), "-message",
                 t("dlg_snapshot_failed", {{"error", failure}})});
    } catch (const std::exception&) {
        // The box cannot open (the program is closing): the log keeps the
        // failure.
    }
}

}  // namespace vistrel

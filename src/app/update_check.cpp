// The update check: one request on a worker thread per click of the tray
// item, the answer shown on the Tk thread in one of three boxes.

#include <thread>

#include "app/app.hpp"
#include "app/release_service.hpp"
#include "app/update_check_logic.hpp"
#include "core/i18n.hpp"
#include "platform/spawn.hpp"
#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {

void DoruVuvuziduzApp::check_for_updates() {
    // The worker owns copies of what it needs; `this` is only used by the
    // posted function, on the Tk thread, while the event loop runs.
    std::thread([request = release_request, dispatcher = dispatcher, this] {
        std::optional<std::string> latest = fetch_latest_version(request);
        dispatcher->post([this, latest = std::move(latest)] {
            if (!closing) {
                show_update_result(latest);
            }
        });
    }).detach();
}

std::string DoruVuvuziduzApp::show_update_box(const std::string& icon, const std::string& type,
                                              const std::string& title,
                                              const std::string& message) {
    // The texts go in as separate arguments: a release tag is data, never script.
    try {
        return tk
            .call({"tk_messageBox", "-parent", root, "-icon", icon, "-type", type, "-title", title,
                   "-message", message})
            .str();
    } catch (const std::exception&) {
        // Shutdown ran while the box was open (a tray Quit, a hotkey) and
        // took the box with the root; there is no answer to act on.
        if (closing) {
            return "";
        }
        throw;
    }
}

void DoruVuvuziduzApp::show_update_result(const std::optional<std::string>& latest) {
    const std::string current = VERSION;
    if (!latest) {
        show_update_box("warning", "ok", t("dlg_update_failed_title"), t("dlg_update_failed_body"));
        return;
    }
    if (!is_newer_version(*latest, current)) {
        show_update_box("info", "ok", t("dlg_up_to_date_title"),
                        t("dlg_up_to_date_body", {{"current", current}}));
        return;
    }
    const std::string answer = show_update_box(
        "question", "yesno", t("dlg_update_available_title"),
        t("dlg_update_available_body", {{"latest", *latest}, {"current", current}}));
    // Shutdown may have run while the box was open.
    if (answer == "yes" && !closing) {
        platform::spawn_detached({"xdg-open", PRODUCT_PAGE});
    }
}

}  // namespace vistrel

#pragma once

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications.Notify on the session bus, sd-bus).
//
// Implemented:
//  [X] one notification with the program's name, a summary and a body,
//      the server's own display time
//  [X] the body's markup characters (& < >) escaped, since servers may
//      render the body as markup
//  [X] the reason of a failure (no session bus, no service) as text
// Not implemented: icons, actions, replacing or closing a notification.
//
// The call blocks until the server answers (starting a service by bus
// activation can take seconds): never call it on the Tk thread.

#include <optional>
#include <string>
#include <string_view>

namespace vistrel::platform {

// `text` with &, < and > written as entities.
std::string escape_notification_markup(std::string_view text);

// Sends one notification; nullopt when the server took it, else the reason.
std::optional<std::string> send_desktop_notification(const std::string& app_name,
                                                     const std::string& summary,
                                                     const std::string& body);

}  // namespace vistrel::platform

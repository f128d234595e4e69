/*
 * Sends one notification over the session bus. escape_notification_markup turns &, < and > into
 * entities for the body. send_desktop_notification opens its own user-bus connection, builds a
 * Notify call one argument group at a time and waits for the reply. It then releases the error,
 * reply, call and connection, whether or not a step failed. failure turns an sd-bus error or a
 * negative errno into the text returned to the caller.
 */
#include "platform/desktop_notification.hpp"

#include <systemd/sd-bus.h>

#include <cstring>

namespace vistrel::platform {

std::string escape_notification_markup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

namespace {

std::string failure(const char* step, int error, const sd_bus_error* bus_error) {
    // A bus error set by the call is preferred over the bare errno, since it carries the D-Bus
    // error name and the service's message.
    if (bus_error != nullptr && sd_bus_error_is_set(bus_error)) {
        return std::string(bus_error->name) +
               (bus_error->message != nullptr ? std::string(": ") + bus_error->message : "");
    }
    // sd-bus returns failures as negative errno values; the sign is dropped before strerror.
    return std::string(step) + ": " + std::strerror(error < 0 ? -error : error);
}

}  // namespace

std::optional<std::string> send_desktop_notification(const std::string& app_name,
                                                     const std::string& summary,
                                                     const std::string& body) {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        return failure("no session bus", r, nullptr);
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const std::string escaped_body = escape_notification_markup(body);
    std::optional<std::string> result;
    r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    if (r >= 0) {
        // Each append runs only while r is still non-negative, so the first failure skips the rest
        // and is reported once.
        r = sd_bus_message_append(call, "susss", app_name.c_str(), 0u, "", summary.c_str(),
                                  escaped_body.c_str());
    }
    if (r >= 0) {
        r = sd_bus_message_append(call, "as", 0);
    }
    if (r >= 0) {
        r = sd_bus_message_append(call, "a{sv}", 0);
    }
    if (r >= 0) {
        // -1 leaves the display time to the server.
        r = sd_bus_message_append(call, "i", -1);
    }
    if (r < 0) {
        result = failure("building the call", r, nullptr);
    } else {
        // A timeout of 0 means sd-bus's default call timeout; this is the blocking wait for the
        // server's answer.
        r = sd_bus_call(bus, call, 0, &error, &reply);
        if (r < 0) {
            result = failure("Notify", r, &error);
        }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return result;
}

}  // namespace vistrel::platform

#include "app/effects_logic.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace vistrel {
namespace {

constexpr std::string_view BLANKS = " \t\n\r\f\v";

// For a decimal that std::from_chars found out of range: whether its
// magnitude is beyond the largest double (true) or below the smallest one.
bool is_overflow(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    const auto exponent_at = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponent_at);
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    // Position of the first significant digit relative to the point.
    long long magnitude = 0;
    if (const auto first = whole.find_first_not_of('0'); first != std::string_view::npos) {
        magnitude = static_cast<long long>(whole.size() - first);
    } else if (point != std::string_view::npos) {
        const std::string_view fraction = mantissa.substr(point + 1);
        magnitude = -static_cast<long long>(fraction.find_first_not_of('0'));
    }
    if (exponent_at != std::string_view::npos) {
        std::string_view exponent = text.substr(exponent_at + 1);
        if (!exponent.empty() && exponent.front() == '+') {
            exponent.remove_prefix(1);
        }
        long long value = 0;
        const auto [end, error] =
            std::from_chars(exponent.data(), exponent.data() + exponent.size(), value);
        if (error == std::errc::result_out_of_range) {
            return exponent.front() != '-';
        }
        magnitude += std::clamp(value, -1'000'000'000LL, 1'000'000'000LL);
    }
    return magnitude > 0;
}

// A text holding one decimal number (blanks around it, an optional sign,
// "inf", "nan"; beyond the doubles it becomes infinity or zero).
// Independent of the locale.
std::optional<double> parse_decimal(std::string_view text) {
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == '-') {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        const double size = is_overflow(text) ? std::numeric_limits<double>::infinity() : 0.0;
        return text.front() == '-' ? -size : size;
    }
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

double to_real(const Json& value, const char* key) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        if (const auto parsed = parse_decimal(value.get_ref<const std::string&>())) {
            return *parsed;
        }
    }
    throw std::invalid_argument(std::string("could not convert ") + key +
                                " to a number: " + value.dump());
}

// max(low, min(high, value)) in this order, not std::clamp: std::min keeps
// its first argument when the comparison with NaN is false, so NaN ends at
// the upper end instead of reaching libVLC.
float clamp_to(double value, double low, double high) {
    return static_cast<float>(std::max(low, std::min(high, value)));
}

float member(const Json& filters, const char* key, double fallback, double low, double high) {
    const auto it = filters.find(key);
    return clamp_to(it == filters.end() ? fallback : to_real(*it, key), low, high);
}

}  // namespace

ClampedEffects clamp_effects(const Json& filters) {
    if (!filters.is_object()) {
        throw std::invalid_argument("the stored filters are not an object: " + filters.dump());
    }
    ClampedEffects effects{};
    effects.brightness = member(filters, "brightness", 1.0, BRIGHTNESS_MIN, BRIGHTNESS_MAX);
    effects.contrast = member(filters, "contrast", 1.0, CONTRAST_MIN, CONTRAST_MAX);
    effects.saturation = member(filters, "saturation", 1.0, SATURATION_MIN, SATURATION_MAX);
    effects.hue = member(filters, "hue", 0.0, HUE_MIN, HUE_MAX);
    effects.enabled = filters_enabled(filters);
    return effects;
}

int effects_cooldown_ms(double seconds_since_transition) {
    if (!(seconds_since_transition < FILTER_SETTLE_SECONDS)) {
        return 0;
    }
    // The clock is monotonic, so the wait never really exceeds 0.8 s; the
    // cap only keeps the conversion defined.
    const double wait = std::min((FILTER_SETTLE_SECONDS - seconds_since_transition) * 1000, 1e9);
    return static_cast<int>(wait) + 10;
}

bool filters_enabled(const Json& filters) {
    if (!filters.is_object()) {
        return true;
    }
    const auto it = filters.find("enabled");
    if (it == filters.end()) {
        return true;
    }
    const Json& value = *it;
    if (value.is_null()) {
        return false;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        return !value.get_ref<const std::string&>().empty();
    }
    return true;
}

void apply_effects(const Json& filters, AdjustFilter& filter) {
    if (!filters.is_object()) {
        throw std::invalid_argument("the stored filters are not an object: " + filters.dump());
    }
    if (!filters_enabled(filters)) {
        filter.set_enabled(false);
        return;
    }
    ClampedEffects effects{};
    try {
        effects = clamp_effects(filters);
    } catch (const std::invalid_argument&) {
        // As before the values: the filter is on, then the bad value fails.
        filter.set_enabled(true);
        throw;
    }
    if (effects.brightness == 1.0f && effects.contrast == 1.0f && effects.saturation == 1.0f &&
        effects.hue == 0.0f) {
        // Neutral values leave the picture as it is: keep libVLC's software
        // filter off rather than run it over every frame for nothing.
        filter.set_enabled(false);
        return;
    }
    filter.set_enabled(true);
    filter.set_value(vlc::AdjustOption::Brightness, effects.brightness);
    filter.set_value(vlc::AdjustOption::Contrast, effects.contrast);
    filter.set_value(vlc::AdjustOption::Saturation, effects.saturation);
    filter.set_value(vlc::AdjustOption::Hue, effects.hue);
}

FilterApplyTimer::FilterApplyTimer(Scheduler& scheduler, std::optional<TimerId>& after_id,
                                   const Scheduler::Clock::time_point& last_transition, Hooks hooks)
    : scheduler_(scheduler),
      after_id_(after_id),
      last_transition_(last_transition),
      hooks_(std::move(hooks)) {}

FilterApplyTimer::~FilterApplyTimer() {
    if (after_id_) {
        scheduler_.cancel(*after_id_);
        after_id_.reset();
    }
}

void FilterApplyTimer::restart_debounce() {
    if (after_id_) {
        scheduler_.cancel(*after_id_);
    }
    after_id_ = scheduler_.schedule_after(FILTER_DEBOUNCE, [this] { apply_safe(); });
}

void FilterApplyTimer::apply_safe() {
    after_id_.reset();
    try {
        const vlc::PlayerState state = hooks_.player_state();
        if (state != vlc::PlayerState::Playing && state != vlc::PlayerState::Paused) {
            return;
        }
        const double elapsed =
            std::chrono::duration<double>(scheduler_.now() - last_transition_).count();
        if (const int wait = effects_cooldown_ms(elapsed); wait > 0) {
            after_id_ = scheduler_.schedule_after(std::chrono::milliseconds(wait),
                                                  [this] { apply_safe(); });
            return;
        }
        hooks_.apply();
    } catch (...) {
        // The next change or the next media change applies again.
    }
}

}  // namespace vistrel

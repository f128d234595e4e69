#pragma once

namespace vistrel {

// The application's own version, shown in the control panel and the help
// window and compared with the newest release. Unrelated to the settings
// format version (ConfigManager::VERSION).
inline constexpr const char* VERSION = "1.1.2";

// The maker's web site, linked from the help window.
inline constexpr const char* MAKER_DOMAIN = "vistrel.example.org";
inline constexpr const char* MAKER_HOME_URL = "https://vistrel.example.org/";

}  // namespace vistrel

#pragma once

namespace vistrel {

// The application's own version, shown in the control panel and the help
// window and compared with the newest release. Unrelated to the settings
// format version (ConfigManager::VERSION).
inline constexpr const char* VERSION = "1.1.2";

}  // namespace vistrel

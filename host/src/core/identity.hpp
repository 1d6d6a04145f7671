// The program's identity and window configuration, fixed when the program is built.
#pragma once

namespace pagewick::identity {

inline constexpr const char* kProductName = "Pagewick";
inline constexpr const char* kVersion = "2.0.0";
inline constexpr const char* kBundleId = "com.norvath.pagewick";
inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kScheme = "pagewick";
inline constexpr const char* kOrigin = "pagewick://localhost";
inline constexpr const char* kProfileFolder = "EBWebView";

inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kMinWidth = 620;
inline constexpr int kMinHeight = 420;

}  // namespace pagewick::identity

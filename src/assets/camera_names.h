// camera_names.h - the cameras of the corridor scene, by the names its .3ds file gives
// them. A scene starts on the first; the timeline switches between them.
#pragma once

inline constexpr const char* camera01 = "Camera01";
inline constexpr const char* camera02 = "Camera02";
inline constexpr const char* camera03 = "Camera03";

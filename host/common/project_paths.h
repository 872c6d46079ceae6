// Where the engine is started from: the project folder "data" beside the
// program, never the working directory, so that a planted "data\app.so" in
// the current folder is never loaded.
#ifndef RAVOSK_HOST_COMMON_PROJECT_PATHS_H
#define RAVOSK_HOST_COMMON_PROJECT_PATHS_H

#include <string>
#include <string_view>

namespace ravosk::host {

inline constexpr std::string_view kProjectFolderName = "data";
inline constexpr std::string_view kAssetsFolderName = "engine_assets";
inline constexpr std::string_view kIcuDataName = "icudtl.dat";
inline constexpr std::string_view kAppLibraryName = "app.so";

struct ProjectPaths {
    std::string assets;
    std::string icuData;
    std::string appLibrary;
};

// folder + backslash + the fixed name of each part.
ProjectPaths projectPaths(std::string_view projectFolder);

// The project folder beside the program whose full path is given; empty
// when the path has no folder part (the host then refuses to start).
std::string projectFolderBesideProgram(std::string_view programPath);

} // namespace ravosk::host

#endif

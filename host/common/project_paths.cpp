/*
 * Finds the project folder beside the program and builds the fixed paths inside it, joining each
 * part with a backslash.
 */
#include "common/project_paths.h"

namespace ravosk::host {
namespace {

std::string join(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    path += '\\';
    path += name;
    return path;
}

} // namespace

ProjectPaths projectPaths(std::string_view projectFolder)
{
    return {join(projectFolder, kAssetsFolderName), join(projectFolder, kIcuDataName),
            join(projectFolder, kAppLibraryName)};
}

std::string projectFolderBesideProgram(std::string_view programPath)
{
    const std::size_t slash = programPath.find_last_of("\\/");
    // A path such as \app.exe has its only separator at index 0, which counts as no folder, so the
    // result is empty.
    if (slash == std::string_view::npos || slash == 0)
        return {};
    return join(programPath.substr(0, slash), kProjectFolderName);
}

} // namespace ravosk::host

// All secure values of the user in one file, encrypted as a whole with
// DPAPI for the current user, so that neither keys nor values lie on disk
// in the clear.
#ifndef RAVOSK_PLUGINS_WIN_STORAGE_FILE_H
#define RAVOSK_PLUGINS_WIN_STORAGE_FILE_H

#include <map>
#include <stdexcept>
#include <string>

namespace ravosk::plugins {

// Reading or writing failed; the message says why. The file is left as it
// was, so that no stored value is lost.
class StorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class StorageFile
{
public:
    // %APPDATA%\Velmora\secure_storage.dat
    static std::wstring defaultPath();

    explicit StorageFile(std::wstring path) : m_path(std::move(path)) {}

    // Every value; empty when the file does not exist yet.
    std::map<std::string, std::string> load() const;
    // Replaces the file in one step (write beside it, then rename).
    void save(const std::map<std::string, std::string> &values) const;

private:
    std::wstring m_path;
};

} // namespace ravosk::plugins

#endif

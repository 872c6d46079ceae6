/*
 * Keeps a map of strings in one file, sealed with DPAPI for the current user. load reads the whole
 * file, decrypts it and parses a JSON object whose values must all be strings; if the file or its
 * folder does not exist, it returns an empty map. save does the reverse and replaces the file
 * through a temporary copy. Decrypted and serialised text lives in WipedText, so it is zeroed
 * before release, and DPAPI's output buffers are freed through LocalBlob.
 */
#include "secure_storage/storage_file.h"

#include "support/plugin_support.h"

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <vector>

namespace ravosk::plugins {
namespace {

constexpr wchar_t kFolderName[] = L"Velmora";
constexpr wchar_t kFileName[] = L"secure_storage.dat";

std::string lastErrorText(const char *what)
{
    // GetLastError is read while building the text, so this must be called right after the failing
    // call.
    return std::string(what) + " (error " + std::to_string(::GetLastError()) + ")";
}

// Plaintext copies are wiped before their memory goes back.
struct WipedText {
    std::string text;
    // Zeroes the bytes in use, which is size rather than capacity.
    ~WipedText() { ::SecureZeroMemory(text.data(), text.size()); }
};

struct LocalBlob {
    DATA_BLOB blob{};
    // DPAPI allocates its output for the caller to release with LocalFree.
    ~LocalBlob()
    {
        if (blob.pbData)
            ::LocalFree(blob.pbData);
    }
};

std::vector<BYTE> readWholeFile(const std::wstring &path, bool &exists)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A missing file or folder means nothing is stored yet. Any other failure, such as a
        // sharing violation, is thrown.
        exists = !(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
        if (exists)
            throw StorageError(lastErrorText("cannot open the storage file"));
        return {};
    }
    exists = true;
    LARGE_INTEGER size{};
    std::vector<BYTE> data;
    // Files of 1 << 26 bytes (64 MiB) or more are refused as unreadable, which also keeps the
    // DWORD cast exact.
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart < (1 << 26);
    if (ok) {
        data.resize(std::size_t(size.QuadPart));
        DWORD read = 0;
        ok = data.empty() || (::ReadFile(file, data.data(), DWORD(data.size()), &read, nullptr) &&
                              read == data.size());
    }
    ::CloseHandle(file);
    if (!ok)
        throw StorageError("cannot read the storage file");
    return data;
}

} // namespace

std::wstring StorageFile::defaultPath()
{
    PWSTR folder = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder)))
        throw StorageError("no application data folder");
    std::wstring path = std::wstring(folder) + L"\\" + kFolderName;
    ::CoTaskMemFree(folder);
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw StorageError(lastErrorText("cannot create the storage folder"));
    return path + L"\\" + kFileName;
}

std::map<std::string, std::string> StorageFile::load() const
{
    bool exists = false;
    std::vector<BYTE> sealed = readWholeFile(m_path, exists);
    if (!exists)
        return {};
    DATA_BLOB in{DWORD(sealed.size()), sealed.data()};
    LocalBlob out;
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out.blob))
        throw StorageError(lastErrorText("cannot decrypt the storage file"));
    WipedText text{std::string(reinterpret_cast<const char *>(out.blob.pbData), out.blob.cbData)};
    ::SecureZeroMemory(out.blob.pbData, out.blob.cbData);

    // Parsing does not throw. Bad text gives a discarded value, which is not an object and so
    // counts as damage.
    const json document = json::parse(text.text, nullptr, false);
    if (!document.is_object())
        throw StorageError("the storage file is damaged");
    std::map<std::string, std::string> values;
    for (const auto &[key, value] : document.items()) {
        // A single non-string value fails the whole load instead of being skipped.
        if (!value.is_string())
            throw StorageError("the storage file is damaged");
        values.emplace(key, value.get<std::string>());
    }
    return values;
}

void StorageFile::save(const std::map<std::string, std::string> &values) const
{
    WipedText text{json(values).dump()};
    DATA_BLOB in{DWORD(text.text.size()), reinterpret_cast<BYTE *>(text.text.data())};
    LocalBlob sealed;
    if (!::CryptProtectData(&in, L"Velmora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &sealed.blob))
        throw StorageError(lastErrorText("cannot encrypt the values"));

    // A name of this process's own, so two running copies never share it.
    const std::wstring temporary = m_path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    // CREATE_ALWAYS truncates a temporary file left behind by an earlier failure of the same
    // process id.
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw StorageError(lastErrorText("cannot write the storage file"));
    DWORD written = 0;
    // The data is flushed before the rename, so the file that replaces the old one is complete on
    // disk.
    const bool ok = ::WriteFile(file, sealed.blob.pbData, sealed.blob.cbData, &written, nullptr) &&
                    written == sealed.blob.cbData && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    // The old file stays in place until the move replaces it, so a failure before this point
    // leaves the stored values intact.
    if (!ok || !::MoveFileExW(temporary.c_str(), m_path.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string reason = lastErrorText("cannot replace the storage file");
        ::DeleteFileW(temporary.c_str());
        throw StorageError(reason);
    }
}

} // namespace ravosk::plugins

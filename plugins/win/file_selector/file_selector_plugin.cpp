// Open and save dialogs of the shell (IFileOpenDialog, IFileSaveDialog),
// owned by the program's window.
#include "support/com_ptr.h"
#include "support/plugin_support.h"

#include <windows.h>
#include <shobjidl.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace ravosk::plugins {
namespace {

// One entry of the dialog's type filter. firstExtension is stored without its dot, and when this
// group is first it becomes the save dialog's default extension.
struct TypeGroup {
    std::wstring label;
    std::wstring pattern; // "*.png;*.jpg"
    std::wstring firstExtension;
};

// Letters, digits and a few marks only: ';' or '*' would change what the
// filter matches.
bool isPlainExtension(const std::wstring &extension)
{
    // An empty extension is refused, and so is "*" or "png;exe".
    return !extension.empty() && std::all_of(extension.begin(), extension.end(), [](wchar_t c) {
        return std::iswalnum(c) || c == L'_' || c == L'-' || c == L'+';
    });
}

// Builds the filter groups from args["typeGroups"]; a missing or null list gives none. For
// [{"label": "Images", "extensions": [".png", "jpg"]}], the one group has pattern *.png;*.jpg,
// firstExtension png and label Images. Without a label, the pattern doubles as the label.
std::vector<TypeGroup> typeGroups(const json &args)
{
    std::vector<TypeGroup> groups;
    if (!args.is_object() || !args.contains("typeGroups") || args["typeGroups"].is_null())
        return groups;
    const json &list = args["typeGroups"];
    if (!list.is_array())
        throw BadArguments("\"typeGroups\" must be a list");
    for (const json &entry : list) {
        // A non-object entry, or one without extensions, gets a null here and is refused below.
        const json extensions = entry.is_object() ? entry.value("extensions", json()) : json();
        if (!extensions.is_array() || extensions.empty())
            throw BadArguments("each type group needs a list of extensions");
        TypeGroup group;
        for (const json &item : extensions) {
            if (!item.is_string())
                throw BadArguments("extensions must be strings");
            std::wstring extension = wideFromUtf8(item.get<std::string>());
            // Only one leading dot is removed, so "..png" keeps a dot and fails the check that
            // follows.
            if (!extension.empty() && extension.front() == L'.')
                extension.erase(0, 1);
            if (!isPlainExtension(extension))
                throw BadArguments("extension not allowed: " + item.get<std::string>());
            if (group.firstExtension.empty())
                group.firstExtension = extension;
            group.pattern += (group.pattern.empty() ? L"*." : L";*.") + extension;
        }
        const std::optional<std::string> label = optionalString(entry, "label");
        group.label = label ? wideFromUtf8(*label) : group.pattern;
        groups.push_back(std::move(group));
    }
    return groups;
}

// Parsing is kept apart from applying: from may throw BadArguments, while applyTo only configures
// a dialog that already exists.
struct DialogSettings {
    std::optional<std::string> title;
    std::optional<std::string> initialDirectory;
    std::vector<TypeGroup> groups;
    std::optional<std::string> confirmButtonText;

    static DialogSettings from(const json &args)
    {
        // The braces follow the member order: title, initialDirectory, groups, confirmButtonText.
        return {optionalString(args, "title"), optionalString(args, "initialDirectory"),
                typeGroups(args), optionalString(args, "confirmButtonText")};
    }

    void applyTo(IFileDialog *dialog) const
    {
        if (title)
            dialog->SetTitle(wideFromUtf8(*title).c_str());
        // An empty button text keeps the dialog's own label.
        if (confirmButtonText && !confirmButtonText->empty())
            dialog->SetOkButtonLabel(wideFromUtf8(*confirmButtonText).c_str());
        if (initialDirectory) {
            ComPtr<IShellItem> folder;
            // A folder that does not exist leaves the system's choice.
            if (SUCCEEDED(::SHCreateItemFromParsingName(wideFromUtf8(*initialDirectory).c_str(),
                                                        nullptr, IID_IShellItem, folder.putVoid())))
                dialog->SetFolder(folder.get());
        }
        if (!groups.empty()) {
            std::vector<COMDLG_FILTERSPEC> specs;
            // The specs point into the groups' strings, which this object keeps alive through the
            // SetFileTypes call.
            for (const TypeGroup &group : groups)
                specs.push_back({group.label.c_str(), group.pattern.c_str()});
            dialog->SetFileTypes(UINT(specs.size()), specs.data());
        }
    }
};

// Items with no file-system path make GetDisplayName fail and give nullopt. The shell-allocated
// string is freed once it has been copied to UTF-8.
std::optional<std::string> filePath(IShellItem *item)
{
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return std::nullopt;
    std::string utf8 = utf8FromWide(path);
    ::CoTaskMemFree(path);
    return utf8;
}

bool cancelled(HRESULT result)
{
    // Closing the dialog without choosing returns this code, which callers answer as an empty
    // result rather than an error.
    return result == HRESULT_FROM_WIN32(ERROR_CANCELLED);
}

void addOptions(IFileDialog *dialog, FILEOPENDIALOGOPTIONS extra)
{
    // If GetOptions fails, the options start from zero, so only the extra flags are set.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | extra);
}

struct FileSelectorPlugin {
    static constexpr const char *kFailureCode = "dialog_failed";

    explicit FileSelectorPlugin(RavoskPluginRegistrarRef registrar) : m_registrar(registrar) {}

    void handle(const std::string &method, const json &args, Reply &reply)
    {
        if (method == "openFile")
            return openFile(args, reply);
        if (method == "getSavePath")
            return getSavePath(args, reply);
        reply.notImplemented();
    }

private:
    HWND owner() const
    {
        // The dialog is owned by the top-level window above the view, which makes it modal to that
        // window. With no view, the dialog has no owner.
        HWND view = static_cast<HWND>(RavoskRegistrarGetView(m_registrar));
        return view ? ::GetAncestor(view, GA_ROOT) : nullptr;
    }

    void openFile(const json &args, Reply &reply)
    {
        // Every argument is checked before a dialog appears.
        const DialogSettings settings = DialogSettings::from(args);
        const bool multiple = optionalBool(args, "multiple", false);

        ComPtr<IFileOpenDialog> dialog;
        if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IFileOpenDialog, dialog.putVoid())))
            return reply.error(kFailureCode, "no open dialog");
        // The dialog gives back only existing file-system files, never virtual items.
        FILEOPENDIALOGOPTIONS options = FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
        if (multiple)
            options |= FOS_ALLOWMULTISELECT;
        addOptions(dialog.get(), options);
        settings.applyTo(dialog.get());

        const HRESULT shown = dialog->Show(owner());
        // Cancelling answers with an empty list, the same shape as a selection.
        if (cancelled(shown))
            return reply.success(json::array());
        ComPtr<IShellItemArray> items;
        if (FAILED(shown) || FAILED(dialog->GetResults(items.put())))
            return reply.error(kFailureCode, "the open dialog failed");
        DWORD count = 0;
        items->GetCount(&count);
        json paths = json::array();
        // Items whose path cannot be read are skipped, so the list can be shorter than count.
        for (DWORD i = 0; i < count; ++i) {
            ComPtr<IShellItem> item;
            if (FAILED(items->GetItemAt(i, item.put())))
                continue;
            if (const std::optional<std::string> path = filePath(item.get()))
                paths.push_back(*path);
        }
        reply.success(paths);
    }

    void getSavePath(const json &args, Reply &reply)
    {
        const DialogSettings settings = DialogSettings::from(args);
        const std::optional<std::string> suggestedName = optionalString(args, "suggestedName");

        ComPtr<IFileSaveDialog> dialog;
        if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IFileSaveDialog, dialog.putVoid())))
            return reply.error(kFailureCode, "no save dialog");
        // The user is asked before an existing file is overwritten.
        addOptions(dialog.get(), FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_OVERWRITEPROMPT);
        settings.applyTo(dialog.get());
        if (suggestedName)
            dialog->SetFileName(wideFromUtf8(*suggestedName).c_str());
        // The first group's extension is appended when the typed name has none.
        if (!settings.groups.empty())
            dialog->SetDefaultExtension(settings.groups.front().firstExtension.c_str());

        const HRESULT shown = dialog->Show(owner());
        // Cancelling answers null rather than an error, so the caller can tell it apart from a
        // failure.
        if (cancelled(shown))
            return reply.success(nullptr);
        ComPtr<IShellItem> item;
        if (FAILED(shown) || FAILED(dialog->GetResult(item.put())))
            return reply.error(kFailureCode, "the save dialog failed");
        const std::optional<std::string> path = filePath(item.get());
        // A chosen item with no file-system path is reported as a failure.
        if (!path)
            return reply.error(kFailureCode, "the chosen place is not a file");
        reply.success(*path);
    }

    RavoskPluginRegistrarRef m_registrar;
};

} // namespace
} // namespace ravosk::plugins

extern "C" void FileSelectorPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    using ravosk::plugins::FileSelectorPlugin;
    ravosk::plugins::installPlugin(registrar, RAVOSK_CHANNEL_FILE_SELECTOR,
                                   new FileSelectorPlugin(registrar));
}

// The shell link code on a Windows API (Wine in CI): the steps the program takes
// at start, then the link read back through the shell's own link object, since a
// link that only looks right to us is of no use to Explorer.
// Built alone with ShellLinkWindows.cpp; no Qt, so no Qt for Windows is needed.
// It writes under C:\ and into the user's Send To folder, hence a throw-away Wine
// prefix (scripts/test-windows).
#include "ShellLinkWindows.h"

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool g_failed = false;

std::string Utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

void Report(const std::wstring &name, const std::wstring &why)
{
    if (why.empty()) {
        std::printf("PASS  %s\n", Utf8(name).c_str());
    } else {
        std::printf("FAIL  %s: %s\n", Utf8(name).c_str(), Utf8(why).c_str());
        g_failed = true;
    }
    std::fflush(stdout);
}

std::wstring Quoted(const std::wstring &text)
{
    return L"\"" + text + L"\"";
}

bool Exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What the adapter gets from QFileInfo::absolutePath: the folder without a trailing
// separator, except for the root of a drive.
std::wstring FolderOf(const std::wstring &path)
{
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring folder = path.substr(0, slash);
    return folder.size() == 2 && folder[1] == L':' ? folder + L'\\' : folder;
}

// Creates each missing folder of path, as the program's own folder would exist.
bool MakeFolders(const std::wstring &folder)
{
    for (size_t at = folder.find(L'\\', 3); ; at = folder.find(L'\\', at + 1)) {
        const std::wstring part = folder.substr(0, at);
        if (!Exists(part) && !CreateDirectoryW(part.c_str(), nullptr)
            && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (at == std::wstring::npos)
            return true;
    }
}

bool MakeFile(const std::wstring &path)
{
    if (!MakeFolders(FolderOf(path)))
        return false;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

struct LinkContents {
    std::wstring target;
    std::wstring workingDir;
    std::wstring arguments;
    std::wstring description;
    std::wstring iconPath;
    int iconIndex = 0;
    WORD hotkey = 0;
    int showCommand = 0;
};

// Loads the link into a new shell link object; an empty string when it could be read,
// else why not.
std::wstring ReadLink(const std::wstring &linkPath, LinkContents &out)
{
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link)))
        || !link)
        return L"no shell link object";
    std::wstring why;
    IPersistFile *file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) || !file) {
        why = L"no IPersistFile on the shell link object";
    } else if (FAILED(file->Load(linkPath.c_str(), STGM_READ))) {
        why = L"the link " + Quoted(linkPath) + L" cannot be loaded";
    } else {
        // Larger than MAX_PATH, so that a value longer than any path shows whole.
        wchar_t buffer[4 * MAX_PATH];
        const int size = static_cast<int>(sizeof buffer / sizeof buffer[0]);
        WIN32_FIND_DATAW found = {};
        buffer[0] = L'\0';
        if (FAILED(link->GetPath(buffer, size, &found, SLGP_RAWPATH)))
            why = L"GetPath failed";
        out.target = buffer;
        buffer[0] = L'\0';
        if (FAILED(link->GetWorkingDirectory(buffer, size)))
            why = L"GetWorkingDirectory failed";
        out.workingDir = buffer;
        buffer[0] = L'\0';
        if (FAILED(link->GetArguments(buffer, size)))
            why = L"GetArguments failed";
        out.arguments = buffer;
        buffer[0] = L'\0';
        if (FAILED(link->GetDescription(buffer, size)))
            why = L"GetDescription failed";
        out.description = buffer;
        buffer[0] = L'\0';
        if (FAILED(link->GetIconLocation(buffer, size, &out.iconIndex)))
            why = L"GetIconLocation failed";
        out.iconPath = buffer;
        if (FAILED(link->GetHotkey(&out.hotkey)))
            why = L"GetHotkey failed";
        if (FAILED(link->GetShowCmd(&out.showCommand)))
            why = L"GetShowCmd failed";
    }
    if (file)
        file->Release();
    link->Release();
    return why;
}

// Why the link at linkPath is not the one the program means to write, or an empty
// string when it is.
std::wstring CheckLink(const std::wstring &linkPath, const std::wstring &target,
                       const std::wstring &workingDir)
{
    if (!Exists(linkPath))
        return L"no file at " + Quoted(linkPath);
    LinkContents link;
    const std::wstring why = ReadLink(linkPath, link);
    if (!why.empty())
        return why;
    if (link.target != target)
        return L"target read back as " + Quoted(link.target) + L", expected " + Quoted(target);
    if (link.workingDir != workingDir)
        return L"working directory read back as " + Quoted(link.workingDir) + L", expected "
            + Quoted(workingDir);
    if (!link.arguments.empty())
        return L"arguments set: " + Quoted(link.arguments);
    if (!link.description.empty())
        return L"description set: " + Quoted(link.description);
    if (!link.iconPath.empty() || link.iconIndex != 0)
        return L"icon set: " + Quoted(link.iconPath) + L"," + std::to_wstring(link.iconIndex);
    if (link.hotkey != 0)
        return L"hot key set: " + std::to_wstring(link.hotkey);
    if (link.showCommand != SW_SHOWNORMAL)
        return L"show command " + std::to_wstring(link.showCommand)
            + L" instead of a normal window";
    return std::wstring();
}

// A program path of the given length. MAX_PATH counts the terminating null, so
// MAX_PATH - 1 is the longest a link can hold; its folder (MAX_PATH - 13) then still
// leaves CreateDirectory the room for an 8.3 name that it demands. The names are
// kept well under the 255 characters a single name may have.
std::wstring LongPath(size_t length)
{
    const std::wstring name = L"\\zirired.exe";
    std::wstring folder = L"C:\\Zirired";
    size_t left = length > folder.size() + name.size() ? length - folder.size() - name.size() : 0;
    while (left > 0) {
        if (left == 1) {
            folder += L'd';  // no room for another separator: the last name grows instead
            break;
        }
        const size_t part = left - 1 < 60 ? left - 1 : 60;
        folder += L'\\' + std::wstring(part, L'd');
        left -= part + 1;
    }
    return folder + name;
}

struct TargetCase {
    std::wstring name;
    std::wstring target;
    bool targetExists;
    bool saved;  // whether SaveShellLink is to write the link
};

struct SaveArguments {
    std::wstring linkPath;
    std::wstring target;
    std::wstring workingDir;
    DWORD comMode;  // COINIT_* that the calling thread uses, or ~0 for none
    bool saved = false;
};

DWORD WINAPI SaveOnThread(void *parameter)
{
    SaveArguments &arguments = *static_cast<SaveArguments *>(parameter);
    const bool withCom = arguments.comMode != ~DWORD(0);
    const HRESULT com = withCom ? CoInitializeEx(nullptr, arguments.comMode) : E_FAIL;
    arguments.saved = SaveShellLink(arguments.linkPath, arguments.target, arguments.workingDir);
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

} // namespace

int main()
{
    // As Qt leaves the program's main thread, where the link is written.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Report(L"COM", L"cannot be set up");
        return 1;
    }

    const std::wstring sendTo = ShellSpecialFolderPath(CSIDL_SENDTO);
    if (sendTo.size() < 3 || sendTo[1] != L':' || sendTo[2] != L'\\') {
        Report(L"Send To folder", L"not an absolute path: " + Quoted(sendTo));
        CoUninitialize();
        return 1;
    }
    // The program creates it when missing (QDir::mkpath), so the test does too.
    if (!MakeFolders(sendTo)) {
        Report(L"Send To folder", L"cannot be created: " + Quoted(sendTo));
        CoUninitialize();
        return 1;
    }
    Report(L"Send To folder " + Quoted(sendTo), std::wstring());
    const std::wstring linkPath = sendTo + L"\\Zirired.lnk";

    const std::vector<TargetCase> targetCases = {
        {L"plain path", L"C:\\Zirired\\zirired.exe", true, true},
        {L"path with spaces", L"C:\\Program Files\\Zirired fax\\zirired.exe", true, true},
        {L"accented letters", L"C:\\Program Files\\Télécopie été\\zirired.exe", true, true},
        {L"path of MAX_PATH - 1 characters", LongPath(MAX_PATH - 1), true, true},
        // Refused rather than written with a target that readers cannot hold. Its folder
        // is too long for CreateDirectory, hence not created.
        {L"path of MAX_PATH characters", LongPath(MAX_PATH), false, false},
        {L"program at the root of a drive", L"C:\\zirired.exe", true, true},
        // The link is still worth writing: the user may install the program there later.
        {L"target that does not exist", L"C:\\Absent\\zirired.exe", false, true},
    };
    for (const TargetCase &test : targetCases) {
        if (test.targetExists && !MakeFile(test.target)) {
            Report(test.name, L"cannot create the target " + Quoted(test.target));
            continue;
        }
        // Removed first, so that a link left by the case before cannot pass for this one.
        DeleteFileW(linkPath.c_str());
        const std::wstring folder = FolderOf(test.target);
        const bool saved = SaveShellLink(linkPath, test.target, folder);
        if (!test.saved) {
            if (saved)
                Report(test.name, L"SaveShellLink reported success");
            else if (Exists(linkPath))
                Report(test.name, L"reported a failure but wrote " + Quoted(linkPath));
            else
                Report(test.name, std::wstring());
            continue;
        }
        if (!saved) {
            Report(test.name, L"SaveShellLink reported a failure for " + Quoted(test.target));
            continue;
        }
        const std::wstring expectedDir = folder.back() == L'\\' ? folder : folder + L'\\';
        Report(test.name, CheckLink(linkPath, test.target, expectedDir));
    }

    // The program writes the link at every start: a longer target first, so that
    // anything the second save leaves of the first shows.
    {
        const std::wstring first = LongPath(MAX_PATH - 1);
        const std::wstring second = L"C:\\Zirired\\zirired.exe";
        std::wstring why;
        if (!SaveShellLink(linkPath, first, FolderOf(first)))
            why = L"the first save reported a failure";
        else if (!SaveShellLink(linkPath, second, FolderOf(second)))
            why = L"the second save reported a failure";
        else
            why = CheckLink(linkPath, second, L"C:\\Zirired\\");
        Report(L"link written over an existing one", why);
    }

    // Whatever COM mode the calling thread is in, the link must be written.
    {
        struct ComCase {
            std::wstring name;
            DWORD comMode;
        };
        const std::vector<ComCase> comCases = {
            {L"caller without COM", ~DWORD(0)},
            {L"caller in the multithreaded apartment", COINIT_MULTITHREADED},
        };
        const std::wstring target = L"C:\\Program Files\\Zirired fax\\zirired.exe";
        for (const ComCase &test : comCases) {
            DeleteFileW(linkPath.c_str());
            SaveArguments arguments{linkPath, target, FolderOf(target), test.comMode};
            const HANDLE thread = CreateThread(nullptr, 0, SaveOnThread, &arguments, 0, nullptr);
            if (!thread) {
                Report(test.name, L"no thread");
                continue;
            }
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            if (arguments.saved)
                Report(test.name, CheckLink(linkPath, target, FolderOf(target) + L'\\'));
            else
                Report(test.name, L"SaveShellLink reported a failure");
        }
    }

    // The program turns a refused save into an error message; a save reported as
    // done while nothing was written would leave the user without the link, unwarned.
    {
        const std::wstring absent = sendTo + L"\\Absent folder";
        RemoveDirectoryW(absent.c_str());
        const std::wstring path = absent + L"\\Zirired.lnk";
        const std::wstring target = L"C:\\Zirired\\zirired.exe";
        std::wstring why;
        if (Exists(absent))
            why = L"cannot remove " + Quoted(absent);
        else if (SaveShellLink(path, target, FolderOf(target)))
            why = L"SaveShellLink reported success";
        else if (Exists(path))
            why = L"reported a failure but wrote " + Quoted(path);
        Report(L"link in a folder that does not exist", why);
    }

    DeleteFileW(linkPath.c_str());
    CoUninitialize();
    std::printf(g_failed ? "shell link: FAILED\n" : "shell link: all passed\n");
    return g_failed ? 1 : 0;
}

#include "ShellLinkWindows.h"

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

static_assert(CSIDL_SENDTO == 9, "the program asks for the Send To folder by number");

namespace {

// COM may already be set up on this thread, possibly in another mode: the shell link
// object works either way, so only a failure of another kind is one.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;
    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

template <class Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    ComPointer(const ComPointer &) = delete;
    ComPointer &operator=(const ComPointer &) = delete;
    Interface *operator->() const { return m_pointer; }
    Interface *get() const { return m_pointer; }
    void **out() { return reinterpret_cast<void **>(&m_pointer); }

private:
    Interface *m_pointer = nullptr;
};

} // namespace

std::wstring ShellSpecialFolderPath(int csidl)
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list)
        return std::wstring();
    wchar_t buffer[MAX_PATH] = {};
    const BOOL found = SHGetPathFromIDListW(list, buffer);
    CoTaskMemFree(list);
    return found ? std::wstring(buffer) : std::wstring();
}

bool SaveShellLink(const std::wstring &linkPath, const std::wstring &target,
                   const std::wstring &workingDir)
{
    // Readers of a link (Explorer, GetPath) hold its paths in MAX_PATH characters,
    // null included, and Wine's link object keeps garbage for a longer target: such
    // a link would point nowhere while reported as written.
    std::wstring directory = workingDir;
    if (directory.empty() || directory.back() != L'\\')
        directory += L'\\';
    if (target.size() >= MAX_PATH || directory.size() >= MAX_PATH)
        return false;

    ComScope com;
    if (!com.usable())
        return false;
    ComPointer<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out()))
        || !link.get())
        return false;
    ComPointer<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())) || !file.get())
        return false;

    // A bad target or folder still gives a link the user can fix: the setters'
    // results are not examined; a link that was not saved is a failure.
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(directory.c_str());
    return SUCCEEDED(file->Save(linkPath.c_str(), FALSE));
}

#include "platform/ShellLink.h"

#include "platform/Error.h"

#include <QDir>

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

static_assert(CSIDL_SENDTO_ID == CSIDL_SENDTO, "Send To folder identifier");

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

const wchar_t *Wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

} // namespace

QString SpecialFolderPath(int csidl)
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list)
        return QString();
    wchar_t buffer[MAX_PATH] = {};
    const BOOL found = SHGetPathFromIDListW(list, buffer);
    CoTaskMemFree(list);
    return found ? QString::fromWCharArray(buffer) : QString();
}

void WriteShellLink(const QString &folder, const QString &name, const QString &targetPath,
                    const QString &workingDir)
{
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(name + QStringLiteral(".lnk")));
    const Error failure(QStringLiteral("Impossible d'écrire le raccourci %1").arg(path));

    ComScope com;
    if (!com.usable())
        throw failure;
    ComPointer<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out()))
        || !link.get())
        throw failure;
    ComPointer<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())) || !file.get())
        throw failure;

    // A bad target or folder still gives a usable link that the user can fix, so the
    // setters' results are not examined; a link that was not saved is a failure.
    const QString target = QDir::toNativeSeparators(targetPath);
    QString directory = QDir::toNativeSeparators(workingDir);
    if (!directory.endsWith(QLatin1Char('\\')))
        directory += QLatin1Char('\\');
    link->SetPath(Wide(target));
    link->SetWorkingDirectory(Wide(directory));
    QDir().mkpath(folder);
    if (FAILED(file->Save(Wide(path), FALSE)))
        throw failure;
}

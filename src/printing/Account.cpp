/*
 * Looks up the printing user in the password database, drops root to that user, and checks their
 * home folder and settings file through stat. lookUp fills the Account that becomeUser needs. The
 * two has* checks run after becomeUser, so stat sees only what that user may see. Each failure
 * comes back as a French reason in why.
 */
#include "Account.h"

#include "CupsStatus.h"
#include "JobRules.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace printing {

Account lookUp(const std::string &name, std::string &why)
{
    Account account;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // Starts at the size sysconf suggests, or 16384 when it gives none.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    for (;;) {
        passwd entry{};
        passwd *found = nullptr;
        const int error = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer is too small, so it doubles, 16384 to 32768 and so on. Once it
        // reaches 1 MiB, ERANGE is reported as a failure.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0) {
            why = "lecture de la base des utilisateurs impossible : " + errorText(error);
        } else if (!found) {
            why = "l'utilisateur « " + name + " » est inconnu de ce système";
        } else {
            account.name = entry.pw_name;
            account.uid = entry.pw_uid;
            account.gid = entry.pw_gid;
            account.home = entry.pw_dir ? entry.pw_dir : "";
        }
        return account;
    }
}

bool becomeUser(const Account &account, std::string &why)
{
    // Without root no IDs can change, so this passes only when the real and effective IDs already
    // are the user's.
    if (geteuid() != 0) {
        if (getuid() == account.uid && geteuid() == account.uid)
            return true;
        why = "le programme d'impression doit être lancé par CUPS en tant que root (mode 0700)";
        return false;
    }
    // Groups come first: initgroups and setresgid need root, which setresuid gives up.
    if (initgroups(account.name.c_str(), account.gid) != 0) {
        why = "initgroups : " + errorText(errno);
        return false;
    }
    if (setresgid(account.gid, account.gid, account.gid) != 0) {
        why = "setresgid : " + errorText(errno);
        return false;
    }
    if (setresuid(account.uid, account.uid, account.uid) != 0) {
        why = "setresuid : " + errorText(errno);
        return false;
    }
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    // Reads all three IDs back, then tries to regain root; any success of setuid(0) or seteuid(0)
    // means root was not fully dropped.
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0 || ruid != account.uid
        || euid != account.uid || suid != account.uid || rgid != account.gid || egid != account.gid
        || sgid != account.gid || setuid(0) == 0 || seteuid(0) == 0) {
        why = "le changement d'utilisateur n'a pas abouti";
        return false;
    }
    return true;
}

bool hasHomeFolder(const Account &account)
{
    struct stat info{};
    return stat(account.home.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool hasSettings(const Account &account)
{
    struct stat info{};
    return stat(settingsFile(account.home).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace printing

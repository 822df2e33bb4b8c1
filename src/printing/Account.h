#pragma once
// The user who printed, as the password database knows them, and the backend
// becoming that user for good before it touches anything of theirs.
#include <string>
#include <sys/types.h>

namespace printing {

struct Account {
    std::string name;  // empty when the user was not found
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

// The user from the password database; empty name when there is none, and why.
Account lookUp(const std::string &name, std::string &why);

// Becomes the user for good: groups, then group, then user, and checks that root
// cannot be had back. Run by hand as the user themselves, there is nothing to drop.
bool becomeUser(const Account &account, std::string &why);

// Seen as the user, once taken on: the home is a folder, and the window's settings
// are in it (a plain file at settingsFile(home)).
bool hasHomeFolder(const Account &account);
bool hasSettings(const Account &account);

} // namespace printing

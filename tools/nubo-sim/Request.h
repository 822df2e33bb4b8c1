// What the site reads of a request by itself, rather than through httplib.

#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nubosim {

// First value of each key in the raw query of the request target, with %XX
// decoded and '+' left as it is.
std::map<std::string, std::string> rawQuery(const httplib::Request &req);

std::optional<std::string> cookieValue(const httplib::Request &req, std::string_view name);

}  // namespace nubosim

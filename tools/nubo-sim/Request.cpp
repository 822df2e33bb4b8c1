/*
 * Reads the query string and cookies of an httplib request by hand. rawQuery takes the target
 * after its first '?', splits it on '&' and then on the first '=', and percent-decodes each key
 * and value. cookieValue walks every Cookie header, splits each one on ';', trims spaces and
 * returns the first item whose name matches exactly.
 */
#include "Request.h"

namespace nubosim {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX only. httplib's own query parsing turns '+' into a space, which
// would corrupt passwords holding a literal '+'.
std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' needs two characters after it, and both must be hex digits. Otherwise it is copied
        // as it stands, so "%zz" stays "%zz".
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]);
            int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For example, "%2B" gives hi 2 and lo 11, which is 43, the character '+'.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> rawQuery(const httplib::Request &req) {
    std::map<std::string, std::string> params;
    const auto q = req.target.find('?');
    if (q == std::string::npos) return params;
    std::string_view rest(req.target);
    rest.remove_prefix(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        // The last pair has no '&' after it, so rest becomes empty and the loop ends.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        // Skips the empty pairs that "a=1&&b=2" or a trailing '&' leave behind.
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq));
        // A key without '=' gets an empty value, so "?flag" gives flag mapped to "".
        std::string value = eq == std::string_view::npos ? std::string()
                                                         : percentDecode(pair.substr(eq + 1));
        // emplace does not overwrite, so "a=1&a=2" keeps a mapped to "1".
        params.emplace(std::move(key), std::move(value));
    }
    return params;
}

std::optional<std::string> cookieValue(const httplib::Request &req, std::string_view name) {
    const size_t n = req.get_header_value_count("Cookie");
    for (size_t k = 0; k < n; ++k) {
        const std::string header = req.get_header_value("Cookie", k);
        std::string_view rest(header);
        while (!rest.empty()) {
            const auto semi = rest.find(';');
            std::string_view item = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
            const auto eq = item.find('=');
            // An item without '=' never matches, and the name comparison is case-sensitive.
            if (eq != std::string_view::npos && item.substr(0, eq) == name)
                return std::string(item.substr(eq + 1));
        }
    }
    return std::nullopt;
}

}  // namespace nubosim

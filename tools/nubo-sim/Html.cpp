/*
 * Builds whole pages of the site: page() and pageTitled() wrap a body in the shared frame, adding
 * the extras set once through setPageExtras() to every page. htmlEscape() prepares text for that
 * HTML.
 */
#include "Html.h"

#include <utility>

namespace nubosim {

namespace {

// Read by every page without a lock, so it is only replaced before the server starts.
PageExtras g_extras;

}  // namespace

// Escapes both kinds of quote as well as &, < and >, so the result can go into element text or
// into an attribute quoted either way.
std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

void setPageExtras(PageExtras extras) {
    g_extras = std::move(extras);
}

std::string page(const std::string &title, const std::string &body, const std::string &head) {
    // For example, "Redirection" becomes the title "Redirection - Nubo".
    return pageTitled(title + " - Nubo", body, head);
}

std::string pageTitled(const std::string &fullTitle, const std::string &body,
                       const std::string &head) {
    return "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           fullTitle + "</title>\n" + head + g_extras.head + "</head>\n<body>\n" +
           g_extras.bodyStart + body + g_extras.bodyEnd + "</body>\n</html>\n";
}

// For example, 5 and "/" give content="5;url=/".
std::string refreshTo(int seconds, const std::string &url) {
    return "<meta http-equiv=\"refresh\" content=\"" + std::to_string(seconds) + ";url=" + url +
           "\">\n";
}

}  // namespace nubosim

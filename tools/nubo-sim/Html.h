// The pages' HTML: the frame every page shares, and escaping.

#pragma once

#include <string>
#include <string_view>

namespace nubosim {

inline constexpr const char *kHtml = "text/html; charset=utf-8";

std::string htmlEscape(std::string_view s);

// What every page of the site carries besides its own content: the site's
// style sheets and images (--assets) and the statistics tag of --hanging-asset.
struct PageExtras {
    std::string head;       // end of the head
    std::string bodyStart;  // start of the body, where a site puts its banner
    std::string bodyEnd;    // end of the body, where statistics tags go
};
// Set once before the server starts, only read afterwards.
void setPageExtras(PageExtras extras);

// A whole page of the site. `head` goes into this page's head only (a refresh,
// say).
std::string page(const std::string &title, const std::string &body,
                 const std::string &head = std::string());
// The same under a title of its own, without the site's name after it.
std::string pageTitled(const std::string &fullTitle, const std::string &body,
                       const std::string &head = std::string());

// The head of a page that goes on to `url` by itself after `seconds`.
std::string refreshTo(int seconds, const std::string &url);

}  // namespace nubosim

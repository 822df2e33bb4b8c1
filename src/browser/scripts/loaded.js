// Runs in our isolated world in every sub-frame: tells the host when this frame's
// document has finished loading (the top document's end comes from the engine
// itself, with its HTTP status). The report carries a per-page secret that page
// scripts cannot see, so they cannot fake a completed document.
(function (token) {
    if (window === window.top)
        return;
    if (location.protocol === 'chrome-error:')
        return;  // engine error page: the host reports the failed load itself
    var reported = false;
    function report() {
        if (reported)
            return;
        reported = true;
        console.debug(token + location.href);
    }
    if (document.readyState === 'complete')
        report();
    else
        window.addEventListener('load', report);
})(ZIRIRED_TOKEN);

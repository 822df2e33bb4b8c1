// Runs in our isolated world in every frame, the top one included, once its
// document is parsed: tells the host that this document is ready to be read and
// acted on. Images, fonts and other sites' requests never hold it back; a failed
// load and an HTTP error status come from the engine itself. The report carries a
// per-page secret that page scripts cannot see, so they cannot fake a document.
(function (token) {
    if (location.protocol === 'chrome-error:')
        return;  // engine error page: the host reports the failed load itself
    console.debug(token + location.href);
})(ZIRIRED_TOKEN);

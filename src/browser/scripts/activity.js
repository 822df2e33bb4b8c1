// Runs in our isolated world in every frame, from the creation of its document: tells
// the host whenever the document changes and whenever one of its requests ends, so
// that the host knows when the page is at rest (nothing changing, nothing on its
// way). Reports are at most ten a second; each carries a per-page secret that page
// scripts cannot see, so they cannot fake a quiet page.
(function (token) {
    'use strict';
    if (location.protocol === 'chrome-error:')
        return;
    var last = 0;
    var pending = false;
    function report(what) {
        console.debug(token + what);
    }
    function changed() {
        if (pending)
            return;
        var now = Date.now();
        if (now - last >= 100) {
            last = now;
            report('changed');
            return;
        }
        pending = true;
        setTimeout(function () {
            pending = false;
            last = Date.now();
            report('changed');
        }, 100 - (now - last));
    }
    new MutationObserver(changed).observe(document, {
        childList: true, subtree: true, attributes: true, characterData: true
    });
    try {
        new PerformanceObserver(function (list) {
            var ended = list.getEntries().length;
            if (ended)
                report('ended ' + ended);
        }).observe({type: 'resource'});
    } catch (e) {
        // No resource timing: requests in flight are not counted down, and the host
        // then sees the page at rest only once its load has ended.
    }
})(ZIRIRED_ACTIVITY_TOKEN);

// Document operations for the host, in our isolated world of the top frame.
// Every call takes its arguments as JSON and answers {ok, value} or {ok: false, error, tag}.
var zirired = (function (paintToken) {
    'use strict';

    // A new document drops key presses until it has painted its content: the host's key
    // for the file chooser waits for that paint, which it hears of at once.
    var painted = false;
    function notePainted() {
        if (painted)
            return;
        painted = true;
        console.debug(paintToken);
    }
    try {
        new PerformanceObserver(function (list) {
            if (list.getEntriesByName('first-contentful-paint').length)
                notePainted();
        }).observe({type: 'paint', buffered: true});
    } catch (e) {
        painted = true;  // no paint timing: nothing to wait for
    }

    // The file inputs clicked since the upload began, by our key or by a script: a
    // chooser request is ours only when the input we gave the focus is the only one.
    var fileClicks = [];
    window.addEventListener('click', function (event) {
        var target = event.target;
        if (target && target.tagName === 'INPUT' && String(target.type).toLowerCase() === 'file')
            fileClicks.push(target);
    }, true);

    function all() {
        return document.getElementsByTagName('*');
    }

    function element(index) {
        var el = all()[index];
        if (index < 0 || !el)
            throw {code: 'noElement'};
        return el;
    }

    function input(index, wantedType) {
        var el = element(index);
        if (el.tagName !== 'INPUT')
            throw {code: 'notInput', tag: el.tagName};
        if (wantedType && String(el.type).toLowerCase() !== wantedType)
            throw {code: 'notFileInput', tag: el.tagName};
        return el;
    }

    // The characters outside ASCII whose upper case holds ASCII letters ("ß" gives "SS"):
    // a selector that ignores ASCII case only would miss them.
    var widening = ['\u00df', '\u0131', '\u0149', '\u017f', '\u01f0', '\u1e96', '\u1e97',
                    '\u1e98', '\u1e99', '\u1e9a', '\ufb00', '\ufb01', '\ufb02', '\ufb03',
                    '\ufb04', '\ufb05', '\ufb06'];

    // Could some match of wanted in an upper-cased text use part of upper?
    function overlaps(upper, wanted) {
        if (upper.indexOf(wanted) >= 0 || wanted.indexOf(upper) >= 0)
            return true;
        for (var k = 1; k <= upper.length && k <= wanted.length; ++k) {
            if (upper.slice(-k) === wanted.slice(0, k) || upper.slice(0, k) === wanted.slice(-k))
                return true;
        }
        return false;
    }

    function matches(el, tag, attribute, wanted) {
        if (el.tagName.toUpperCase() !== tag)
            return false;
        var value = el.getAttribute(attribute);  // absent: the empty text
        return (value === null ? '' : String(value)).toUpperCase().indexOf(wanted) >= 0;
    }

    // Position among all elements in tree order. Near either end of the page a short
    // walk finds it; elsewhere the engine counts the elements before it (its ancestors
    // and those preceding it), which is slower than the walk over the first few thousand.
    function position(el) {
        var list = all();
        var steps = Math.min(4000, list.length);
        for (var front = 0, back = list.length - 1; front < steps; ++front, --back) {
            if (list[front] === el)
                return front;
            if (list[back] === el)
                return back;
        }
        return document.evaluate('count(ancestor::*) + count(preceding::*)', el, null,
                                 XPathResult.NUMBER_TYPE, null).numberValue;
    }

    // Every element in order: the reference search.
    function findByWalk(tag, attribute, occurrence, wanted) {
        var list = all();
        var count = 0;
        for (var i = 0, n = list.length; i < n; ++i) {
            if (matches(list[i], tag, attribute, wanted) && ++count === occurrence)
                return i;
        }
        return -1;
    }

    // The engine's selector matching picks the candidates, which are then checked like
    // the walk does; undefined when the selectors could miss a match.
    function findBySelector(tag, attribute, occurrence, wanted) {
        if (!/^[\x20-\x7e]+$/.test(wanted) || !/^[A-Za-z_][A-Za-z0-9_-]*$/.test(attribute))
            return undefined;
        var selectors = ['[*|' + attribute + '*="' + CSS.escape(wanted) + '" i]'];
        for (var w = 0; w < widening.length; ++w) {
            if (overlaps(widening[w].toUpperCase(), wanted))
                selectors.push('[*|' + attribute + '*="' + widening[w] + '"]');
        }
        var candidates = document.querySelectorAll(selectors.join(','));
        var count = 0;
        for (var i = 0, n = candidates.length; i < n; ++i) {
            if (matches(candidates[i], tag, attribute, wanted) && ++count === occurrence)
                return position(candidates[i]);
        }
        return -1;
    }

    // What a page says of itself, in its own words: the text of its error element
    // when it shows one, the text before its first form, its title, a refresh its
    // head announces, whether the browser was redirected to it, and whether it runs
    // scripts of its own (which may still change it).
    var errorSelectors = '[role="alert"], .erreur, .error, .alert, .alerte, .message-erreur';

    function visibleText(el) {
        return el ? String(el.innerText || '').trim() : '';
    }

    function pageText() {
        var shown = '';
        var candidates = document.querySelectorAll(errorSelectors);
        for (var i = 0; i < candidates.length && !shown; ++i)
            shown = visibleText(candidates[i]);  // a hidden one has no text
        var lead = visibleText(document.body);
        var form = document.forms[0];
        if (form) {
            var formText = visibleText(form);
            var at = formText ? lead.indexOf(formText) : -1;
            if (at >= 0)
                lead = lead.slice(0, at);
        }
        var refresh = -1;
        var meta = document.querySelector('meta[http-equiv="refresh" i]');
        var delay = meta && /^\s*(\d+(\.\d+)?)/.exec(meta.getAttribute('content') || '');
        if (delay)
            refresh = parseFloat(delay[1]);
        var navigation = performance.getEntriesByType('navigation')[0];
        return {
            title: String(document.title || ''),
            error: shown,
            lead: lead.trim(),
            refreshSeconds: refresh,
            redirected: !!(navigation && navigation.redirectCount > 0),
            scripted: document.scripts.length > 0 || !!document.querySelector('[onload]')
        };
    }

    var ops = {
        pageText: pageText,
        // Tag by equality, attribute value by containment, both ignoring case;
        // occurrence counted in document order over this document only.
        findElement: function (tag, attribute, occurrence, valuePart) {
            tag = String(tag).toUpperCase();
            attribute = String(attribute);
            var wanted = String(valuePart).toUpperCase();
            var found;
            try {
                found = findBySelector(tag, attribute, occurrence, wanted);
            } catch (e) {
                found = undefined;  // the walk answers
            }
            return found === undefined ? findByWalk(tag, attribute, occurrence, wanted) : found;
        },
        // Whether the element takes a click: not disabled, by its own attribute, a
        // disabled field set around it, or aria-disabled.
        usable: function (index) {
            var el = element(index);
            if (el.disabled || el.matches(':disabled'))
                return false;
            return String(el.getAttribute('aria-disabled')).toLowerCase() !== 'true';
        },
        click: function (index) {
            element(index).click();
            return true;
        },
        setValue: function (index, text) {
            input(index).value = text;
            return true;
        },
        setChecked: function (index, state) {
            input(index).checked = !!state;
            return true;
        },
        focusFileInput: function (index) {
            var el = input(index, 'file');
            fileClicks = [];
            window.focus();
            el.focus();
            return painted;
        },
        chooserIsFor: function (index) {
            return fileClicks.length === 1 && fileClicks[0] === all()[index];
        },
        fileNames: function (index) {
            var el = input(index, 'file');
            var names = [];
            for (var i = 0; i < el.files.length; ++i)
                names.push(el.files[i].name);
            return names;
        }
    };

    return {
        run: function (name, args) {
            try {
                return {ok: true, value: ops[name].apply(null, args)};
            } catch (e) {
                return {ok: false, error: (e && e.code) || String(e), tag: e && e.tag};
            }
        }
    };
})(ZIRIRED_PAINT_TOKEN);

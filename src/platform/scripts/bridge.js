// Document operations for the host, in our isolated world of the top frame.
// Every call takes its arguments as JSON and answers {ok, value} or {ok: false, error, index}.
var zirired = (function () {
    'use strict';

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

    var ops = {
        // Tag by equality, attribute value by containment, both ignoring case;
        // occurrence counted in document order over this document only.
        WBFindElement: function (tag, attribute, occurrence, fragment) {
            tag = String(tag).toUpperCase();
            fragment = String(fragment).toUpperCase();
            var list = all();
            var count = 0;
            for (var i = 0, n = list.length; i < n; ++i) {
                var el = list[i];
                if (el.tagName.toUpperCase() !== tag)
                    continue;
                var value = el.getAttribute(attribute);  // absent: the empty text
                if ((value === null ? '' : String(value)).toUpperCase().indexOf(fragment) >= 0) {
                    if (++count === occurrence)
                        return i;
                }
            }
            return -1;
        },
        WBClick: function (index) {
            element(index).click();
            return true;
        },
        WBSetValue: function (index, text) {
            input(index).value = text;
            return true;
        },
        WBSetChecked: function (index, state) {
            input(index).checked = !!state;
            return true;
        },
        WBSetFileField: function (index) {
            var el = input(index, 'file');
            window.focus();
            el.focus();
            return document.activeElement === el;
        },
        fileNames: function (index) {
            var el = input(index, 'file');
            var names = [];
            for (var i = 0; i < el.files.length; ++i)
                names.push(el.files[i].name);
            return names;
        },
        elementCount: function () {
            return all().length;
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
})();

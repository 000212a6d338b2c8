
// How the rows show a name as it is on disk, and the bar of what takes a
// while. Owns no element of the page: it makes what others place.
function namesOf(words) {
    const { t, say } = words;

    // Characters that show nothing or reorder the text around them (bidi
    // overrides and isolates, zero-width characters, controls): each is
    // shown as its code, so that the name on screen reads as the name on
    // disk.
    const invisible = /[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u115f\u1160\u180e\u200b-\u200f\u202a-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\ufff9-\ufffb]/gu;

    // text as nodes for element, invisible characters made visible.
    function showText(element, text) {
        let at = 0;
        for (const found of text.matchAll(invisible)) {
            element.append(text.slice(at, found.index));
            const code = "U+" + found[0].codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
            const mark = document.createElement("span");
            mark.className = "invisible";
            say(mark, () => t("invisible", { code }), "title");
            mark.textContent = code;
            element.append(mark);
            at = found.index + found[0].length;
        }
        element.append(text.slice(at));
        return element;
    }

    // A save's name, isolated from the text around it, its spaces kept.
    function nameElement(name) {
        const bdi = document.createElement("bdi");
        bdi.className = "name";
        return showText(bdi, name);
    }

    // A bar that moves, for what takes a while: key's text names it.
    function bar(key = "checking") {
        return say(document.createElement("progress"), () => t(key), "aria-label");
    }

    return Object.freeze({ showText, nameElement, bar });
}


// The page's words, in the player's language. keys: every key of the
// texts but those the build alone shows; table: every language's texts, by
// language tag, joined in at build time from lang/*.json, each with every
// key of English (the build checks) and its texts in the order of keys. A
// count's entry holds its plural forms. storage() gives the browser's
// storage of the page (it may throw where the page may keep nothing);
// wanted() the languages the player's browser asks for, most wanted first.
// Owns #languages and #language.
function wordsOf(keys, table, storage, wanted) {
    const wordAt = new Map(keys.map((key, at) => [key, at]));
    const languages = Object.keys(table);
    const storageKey = "tovra-language";
    let language = "en";

    // The text of key in the chosen language, its {placeholders} filled
    // from vars (those vars lacks kept for fill), a count's form chosen by
    // the language's plural rules from the number itself, and every number
    // written as the language writes it ("1,000", "1.000", "1 000").
    function t(key, vars = {}) {
        let text = table[language][wordAt.get(key)];
        if (typeof text === "object")
            text = text[new Intl.PluralRules(language).select(vars.count)] || text.other;
        const written = (value) => (typeof value === "number" ? new Intl.NumberFormat(language).format(value) : value);
        return text.replace(/\{(\w+)\}/g, (all, name) => (name in vars ? written(vars[name]) : all));
    }

    // texts joined as a list in the chosen language ("a, b and c").
    function list(texts) {
        return new Intl.ListFormat(language, { type: "conjunction" }).format(texts);
    }

    // What each element says, as functions that show it in the chosen
    // language: run again when the player picks another. By element, then
    // by attribute ("" for what the element holds).
    const sayings = new Map();

    function paint(element, attribute, show) {
        if (!sayings.has(element))
            sayings.set(element, new Map());
        sayings.get(element).set(attribute, show);
        show();
        return element;
    }

    // text() into element, or into its attribute; again in each language
    // the player picks.
    function say(element, text, attribute = "") {
        return paint(element, attribute, attribute === "" ? () => (element.textContent = text()) : () => element.setAttribute(attribute, text()));
    }

    // key's text into element, each {placeholder} in it a node that
    // nodes[placeholder]() makes.
    function sayWith(element, key, nodes) {
        return paint(element, "", () => {
            element.replaceChildren();
            for (const piece of t(key).split(/(\{\w+\})/)) {
                const node = nodes[piece.slice(1, -1)];
                if (/^\{\w+\}$/.test(piece) && node)
                    element.append(node());
                else if (piece !== "")
                    element.append(piece);
            }
        });
    }

    // element says nothing more of its own.
    function forget(element) {
        sayings.delete(element);
    }

    function useLanguage(tag) {
        language = tag;
        document.documentElement.lang = tag;
        $("language").value = tag;
        for (const [element, shows] of sayings) {
            if (!element.isConnected) {
                sayings.delete(element); // its results were cleared
                continue;
            }
            for (const show of shows.values())
                show();
        }
    }

    // The first of the wanted tags that the page has, else English; a
    // regional tag falls back to its language (de-AT gives de, pt-PT pt-BR).
    function pickLanguage(wanted) {
        const base = (tag) => tag.toLowerCase().split("-")[0];
        for (const tag of wanted) {
            const found = languages.find((have) => have.toLowerCase() === tag.toLowerCase())
                || languages.find((have) => base(have) === base(tag));
            if (found)
                return found;
        }
        return "en";
    }

    // The player's own choice, kept only where the browser lets the page
    // keep it, and only in this browser.
    function storedChoice() {
        try {
            return storage().getItem(storageKey);
        } catch (error) {
            return null;
        }
    }

    // The page's own texts and the language menu, in the language the
    // player chose before, else the browser's.
    function start() {
        for (const element of document.querySelectorAll("[data-t]"))
            say(element, () => t(element.dataset.t));
        const menu = $("language");
        for (const tag of languages) {
            const option = new Option(table[tag][wordAt.get("languageName")], tag);
            option.lang = tag;
            menu.add(option);
        }
        menu.addEventListener("change", () => {
            useLanguage(menu.value);
            try {
                storage().setItem(storageKey, menu.value);
            } catch (error) {
                // not kept: the browser's languages decide next time
            }
        });
        $("languages").hidden = false;
        const stored = storedChoice();
        const asked = wanted();
        useLanguage(pickLanguage(languages.includes(stored) ? [stored, ...asked] : asked));
    }

    // A page saved from the browser keeps the menu it had.
    function reset() {
        $("languages").hidden = true;
        $("language").replaceChildren();
    }

    return Object.freeze({ t, list, say, sayWith, forget, start, reset });
}

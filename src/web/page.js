
"use strict";
// The page runs the console tool's own repair procedure, compiled to
// WebAssembly, once for each save. The module asks the page to open, read,
// write, commit and close the save, and to print the tool's message.
//
// A FileSystemFileHandle is repaired in place: the module drives the
// browser's asynchronous file calls itself, suspended on each through
// JavaScript Promise Integration, so a refused write is its own failure and
// never "fixed". A File is only read: where the repair applies, the result
// is a repaired copy of the bytes that were checked, with the one new byte.
var tovra = (function () {
    const moduleBase64 = "@MODULE@";

    // The tool reads the layout byte and the defect byte right after it,
    // and nothing else.
    const firstByte = 0x2266;
    const bytesRead = 2;
    // A save (some kilobytes) is read whole when it is checked, so that its
    // repaired copy holds exactly the bytes that were checked. Past this
    // size only its size, its time and the two bytes are kept.
    const wholeLimit = 64 * 1024 * 1024;

    // Why the repair cannot run here, as the id of the page's line that
    // says so: "" where it can, "wasm-missing" without WebAssembly,
    // "wasm-forbidden" where the site's policy refuses to compile any module
    // (an empty one compiles wherever WebAssembly is allowed), "wasm-too-old"
    // where only this module is refused.
    let compiled = null;
    let cannotRun = "";
    if (typeof WebAssembly !== "object") {
        cannotRun = "wasm-missing";
    } else {
        try {
            new WebAssembly.Module(Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0));
            try {
                compiled = new WebAssembly.Module(Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0)));
            } catch (error) {
                cannotRun = "wasm-too-old";
            }
        } catch (error) {
            cannotRun = "wasm-forbidden";
        }
    }
    const canSuspend = typeof WebAssembly === "object"
        && typeof WebAssembly.Suspending === "function" && typeof WebAssembly.promising === "function";
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();

    function isHandle(item) {
        return item !== null && typeof item === "object" && item.kind === "file" && typeof item.getFile === "function";
    }

    function canRepairInPlace(handle) {
        return canSuspend && typeof handle.createWritable === "function";
    }

    function joined(pieces) {
        const all = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
        let at = 0;
        for (const piece of pieces) {
            all.set(piece, at);
            at += piece.length;
        }
        return all;
    }

    function sameBytes(a, b) {
        if (a.length !== b.length)
            return false;
        for (let i = 0; i < a.length; ++i) {
            if (a[i] !== b[i])
                return false;
        }
        return true;
    }

    // One run of the procedure on the save called name.
    // io holds the five file calls; with suspend they return promises and
    // the module waits for each.
    async function runTool(name, io, suspend) {
        const encoded = encoder.encode(name);
        if (encoded.includes(0))
            throw Object.assign(new TypeError("a save's name cannot hold the character U+0000"), { reason: "nameNotUsable" });
        const wrap = (call) => (suspend ? new WebAssembly.Suspending(call) : call);
        const printed = [];
        let memory = null;
        const instance = new WebAssembly.Instance(compiled, {
            page: {
                open: wrap(io.open),
                read: wrap(io.read),
                write: wrap(io.write),
                commit: wrap(io.commit),
                close: wrap(io.close),
                print: (at, length) => printed.push(new Uint8Array(memory.buffer, at, length).slice()),
            },
        });
        const exports = instance.exports;
        memory = exports.memory;
        if (encoded.length >= exports.capacity())
            throw Object.assign(new RangeError("a save's name cannot be longer than " + (exports.capacity() - 1) + " bytes"),
                { reason: "nameTooLong", max: exports.capacity() - 1 });
        const buffer = new Uint8Array(memory.buffer, exports.name(), encoded.length + 1);
        buffer.set(encoded);
        buffer[encoded.length] = 0;
        const status = suspend ? await WebAssembly.promising(exports.run)() : exports.run();
        const message = decoder.decode(joined(printed));
        return { status, message };
    }

    // What a File held when it was read: {size, lastModified, bytes, two},
    // bytes being the whole save up to wholeLimit (else null) and two the
    // bytes at firstByte. Throws where it cannot be read.
    async function snapshot(file) {
        if (file.size <= wholeLimit) {
            // The whole File as it is now: Firefox gives a save that grew
            // since it was chosen whole, though its size says otherwise.
            const bytes = new Uint8Array(await file.arrayBuffer());
            return { size: bytes.length, lastModified: file.lastModified, bytes, two: bytes.slice(firstByte, firstByte + bytesRead) };
        }
        const two = new Uint8Array(await file.slice(firstByte, firstByte + bytesRead).arrayBuffer());
        return { size: file.size, lastModified: file.lastModified, bytes: null, two };
    }

    // Whether the save read again now still holds what seen recorded.
    // Chromium refuses to read a chosen File that changed on disk: that
    // is a change too.
    async function stillAsSeen(file, seen) {
        try {
            const now = await snapshot(file);
            return now.size === seen.size && now.lastModified === seen.lastModified && sameBytes(now.two, seen.two)
                && (seen.bytes === null || sameBytes(now.bytes, seen.bytes));
        } catch (error) {
            return false;
        }
    }

    // A File (or the File of a handle that cannot be written here): read
    // it first, so the run itself needs nothing asynchronous. file is null
    // for what cannot be opened at all (a dropped folder, a vanished file):
    // the procedure's own failure to open it. reread gives the File to
    // compare with later (a handle's current one, or the same File).
    // Resolves to {status, message, file, unchanged}: unchanged() tells
    // whether the save still holds what was checked.
    async function checkCopy(file, name, reread = () => file) {
        let seen = null;
        try {
            if (file !== null)
                seen = await snapshot(file);
        } catch (error) {
            seen = null; // gone or unreadable since it was chosen
        }
        let patch = null;
        const { status, message } = await runTool(name, {
            open: () => (seen === null ? -1 : 0),
            read: (offset) => {
                if (seen.bytes !== null)
                    return offset < seen.bytes.length ? seen.bytes[offset] : -1;
                const at = offset - firstByte;
                return at >= 0 && at < seen.two.length ? seen.two[at] : -1;
            },
            write: (offset, value) => {
                patch = { offset, value };
                return value;
            },
            commit: () => 0,
            close: () => 0,
        }, false);
        let copy = null;
        if (status === 0 && patch !== null) {
            // Never the chosen file's own type: a copy of trap.html must
            // not open as a page of this origin.
            const type = "application/octet-stream";
            if (seen.bytes !== null) {
                const bytes = seen.bytes.slice();
                bytes[patch.offset] = patch.value;
                copy = new File([bytes], name, { type });
            } else {
                const parts = [file.slice(0, patch.offset), new Uint8Array([patch.value]), file.slice(patch.offset + 1)];
                copy = new File(parts, name, { type });
            }
        }
        const unchanged = async () => {
            try {
                return seen !== null && (await stillAsSeen(await reread(), seen));
            } catch (error) {
                return false;
            }
        };
        return { status, message, file: copy, unchanged };
    }

    async function checkCopyOfHandle(handle) {
        let file = null;
        try {
            file = await handle.getFile();
        } catch (error) {
            // gone: the run reports that it cannot open it
        }
        return checkCopy(file, handle.name, () => handle.getFile());
    }

    // Handles of the origin private file system have no permission calls
    // in some browsers: they are always writable.
    async function writeGranted(handle) {
        try {
            return typeof handle.queryPermission !== "function"
                || (await handle.queryPermission({ mode: "readwrite" })) === "granted";
        } catch (error) {
            return false;
        }
    }

    // One question, and only where the answer is not known yet.
    async function askToWrite(handle) {
        if (await writeGranted(handle))
            return true;
        try {
            return typeof handle.requestPermission === "function"
                && (await handle.requestPermission({ mode: "readwrite" })) === "granted";
        } catch (error) {
            return false;
        }
    }

    // In place, on a handle the page may write. The writable is a copy of
    // the save that replaces it when it closes, so just before it closes
    // the save is read again: where another program changed it since the
    // procedure read it, the copy is abandoned and the run fails to write.
    async function repairInPlace(handle) {
        let file = null;
        let writable = null;
        const reads = new Map();
        const { status, message } = await runTool(handle.name, {
            open: async () => {
                try {
                    file = await handle.getFile();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            read: async (offset) => {
                let byte = -1;
                try {
                    const got = new Uint8Array(await file.slice(offset, offset + 1).arrayBuffer());
                    byte = got.length === 1 ? got[0] : -1;
                } catch (error) {
                    byte = -1;
                }
                reads.set(offset, byte);
                return byte;
            },
            write: async (offset, value) => {
                // Only the repair path gets here: createWritable copies the
                // whole save. keepExistingData, or the copy starts empty.
                try {
                    writable = await handle.createWritable({ keepExistingData: true });
                    await writable.write({ type: "write", position: offset, data: new Uint8Array([value]) });
                    return value;
                } catch (error) {
                    return -1;
                }
            },
            commit: async () => {
                try {
                    const now = await handle.getFile();
                    if (now.size !== file.size || now.lastModified !== file.lastModified)
                        return -1;
                    const offsets = Array.from(reads.keys());
                    const from = Math.min(...offsets);
                    const got = new Uint8Array(await now.slice(from, Math.max(...offsets) + 1).arrayBuffer());
                    if (offsets.some((offset) => (offset - from < got.length ? got[offset - from] : -1) !== reads.get(offset)))
                        return -1;
                    // The written copy replaces the save only when it closes.
                    const closing = writable;
                    writable = null;
                    await closing.close();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            close: async () => {
                // A writable still held is abandoned: the save was never
                // replaced, nothing is lost.
                if (writable !== null) {
                    const abandoned = writable;
                    writable = null;
                    try {
                        await abandoned.abort();
                    } catch (error) {
                        // nothing to undo
                    }
                }
                return 0;
            },
        }, true);
        return { status, message, file: null };
    }

    // The checks as the page runs them: granted says whether the player
    // let the page write the handle (asked once, before).
    async function check(item, granted) {
        if (compiled === null)
            throw new Error("this browser cannot run the repair");
        if (isHandle(item)) {
            if (canRepairInPlace(item) && granted)
                return repairInPlace(item);
            return checkCopyOfHandle(item);
        }
        if (item instanceof File)
            return checkCopy(item, item.name);
        throw new TypeError("tovra.repair takes a File or a FileSystemFileHandle");
    }

    // Resolves to {status, message, file}: the tool's exit status and
    // message for the save, and for a File that needed the repair the
    // repaired copy (else null). A handle is repaired in place where the
    // browser can write it from here and the page may (it asks once);
    // else like its File.
    async function repair(item) {
        const granted = isHandle(item) && canRepairInPlace(item) && (await askToWrite(item));
        const { status, message, file } = await check(item, granted);
        return { status, message, file };
    }

    // ---- The page ----

    const $ = (id) => document.getElementById(id);

    // ---- The page's words, in the player's language ----

    // Every language's texts, by language tag, joined in at build time from
    // lang/*.json: each has every key of English (the build checks), its
    // texts in the order of the keys. A count's entry holds its plural forms.
    const wordKeys = @WORD_KEYS@;
    const words = @WORDS@;
    const wordAt = new Map(wordKeys.map((key, at) => [key, at]));
    const languages = Object.keys(words);
    const storageKey = "tovra-language";
    let language = "en";

    // The text of key in the chosen language, its {placeholders} filled
    // from vars (those vars lacks kept for fill), a count's form chosen by
    // the language's plural rules.
    function t(key, vars = {}) {
        let text = words[language][wordAt.get(key)];
        if (typeof text === "object")
            text = text[new Intl.PluralRules(language).select(vars.count)] || text.other;
        return text.replace(/\{(\w+)\}/g, (all, name) => (name in vars ? vars[name] : all));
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

    function say(element, text, attribute = "") {
        return paint(element, attribute, attribute === "" ? () => (element.textContent = text()) : () => element.setAttribute(attribute, text()));
    }

    // key's text into element, {name} and {download} in it as nodes (parts).
    function sayWith(element, key, parts) {
        return paint(element, "", () => fill(element, t(key), parts));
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
            return localStorage.getItem(storageKey);
        } catch (error) {
            return null;
        }
    }

    function startLanguages() {
        for (const element of document.querySelectorAll("[data-t]"))
            say(element, () => t(element.dataset.t));
        const menu = $("language");
        for (const tag of languages) {
            const option = new Option(words[tag][wordAt.get("languageName")], tag);
            option.lang = tag;
            menu.add(option);
        }
        menu.addEventListener("change", () => {
            useLanguage(menu.value);
            try {
                localStorage.setItem(storageKey, menu.value);
            } catch (error) {
                // not kept: the browser's languages decide next time
            }
        });
        $("languages").hidden = false;
        const stored = storedChoice();
        const wanted = navigator.languages || [navigator.language || "en"];
        useLanguage(pickLanguage(languages.includes(stored) ? [stored, ...wanted] : wanted));
    }

    // What a run's status means for the player, and what to do next.
    const meanings = ["meansFixedCopy", "meansNotOpened", "meansSeek", "meansWrongLayout", "meansNotActive", "meansWrongValue", "meansNotWritten"];

    function meaning(result) {
        return result.status === 0 && result.file === null ? "meansFixedInPlace" : meanings[result.status] || "cannotRun";
    }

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

    // text (one of words) into element, {name} and {download} replaced by
    // nodes.
    function fill(element, text, parts) {
        element.replaceChildren();
        for (const piece of text.split(/(\{name\}|\{download\})/)) {
            if (piece === "{name}")
                element.append(nameElement(parts.name));
            else if (piece === "{download}")
                element.append(parts.download);
            else if (piece !== "")
                element.append(piece);
        }
    }

    function cell(row, label) {
        return say(row.insertCell(), () => t(label), "data-label");
    }

    // The message as the console shows it, without its blank lines.
    function shown(message) {
        return message.replace(/^\n+|\n+$/g, "");
    }

    // Repaired copies still offered, each with its object URL once made.
    const offers = new Set();

    function withdraw(offer) {
        if (offer.url !== null)
            URL.revokeObjectURL(offer.url);
        offer.url = null;
        offer.file = null;
        offers.delete(offer);
    }

    // Every save chosen or dropped gets its row at once, in order. Each
    // entry is a File, a handle, or {name, unopenable} for a folder.
    function addRow(entry) {
        $("results").hidden = false;
        $("clear").hidden = false;
        const row = $("rows").insertRow();
        cell(row, "save").append(nameElement(entry.name));
        const item = {
            entry,
            row,
            granted: false,
            messageCell: cell(row, "message"),
            statusCell: cell(row, "status"),
            fate: cell(row, "fate"),
            // The tool's message as it prints it, in English; under it, in
            // the player's language, what it means (or what is going on).
            message: document.createElement("samp"),
            means: document.createElement("span"),
        };
        item.messageCell.className = "message";
        item.statusCell.className = "status";
        item.message.lang = "en";
        item.means.className = "means";
        item.messageCell.append(item.message, item.means);
        say(item.means, () => t("checking"));
        return item;
    }

    // Offers the repaired copy: at each click the save is read again, and
    // where it no longer holds what was checked the offer is withdrawn.
    function offerCopy(item, result, before) {
        if (!item.row.isConnected)
            return; // the results were cleared meanwhile
        const offer = { file: result.file, url: null };
        offers.add(offer);
        const button = document.createElement("button");
        button.type = "button";
        button.className = "download";
        say(button, () => t("download"));
        const name = item.entry.name;
        let busy = false;
        button.addEventListener("click", async () => {
            if (busy || offer.file === null)
                return;
            busy = true;
            const unchanged = await result.unchanged();
            busy = false;
            if (offer.file === null)
                return; // the results were cleared meanwhile
            if (!unchanged) {
                withdraw(offer);
                item.row.className = "bad";
                const hadFocus = document.activeElement === button;
                sayWith(item.fate, "changed", { name });
                if (hadFocus) {
                    item.fate.tabIndex = -1;
                    item.fate.focus();
                }
                return;
            }
            if (offer.url === null)
                offer.url = URL.createObjectURL(offer.file);
            const link = document.createElement("a");
            link.href = offer.url;
            link.download = name;
            link.hidden = true;
            item.fate.append(link);
            link.click();
            link.remove();
        });
        const line = document.createElement("span");
        sayWith(line, "putInPlace", { name, download: button });
        item.fate.replaceChildren();
        if (before)
            item.fate.append(say(document.createElement("span"), () => t(before)), " ");
        item.fate.append(line);
    }

    // Checks one save and fills its row; true where it was repaired.
    async function checkItem(item) {
        const { entry } = item;
        let result;
        let why = "";
        try {
            if (entry.unopenable) {
                result = await checkCopy(null, entry.name);
            } else {
                result = await check(entry, item.granted);
                if (isHandle(entry) && canRepairInPlace(entry)) {
                    // A refusal, or a write that failed: the save goes down
                    // the copy path, and its row says it was not changed.
                    if (!item.granted)
                        why = "notAllowed";
                    else if (result.status === 6) {
                        why = "notWritten";
                        result = await checkCopyOfHandle(entry);
                    }
                }
            }
        } catch (error) {
            say(item.means, () => t(error.reason || "cannotRun", { max: error.max }));
            say(item.fate, () => t("leftAlone"));
            return false;
        }
        showText(item.message, shown(result.message));
        say(item.means, () => t(meaning(result)));
        item.statusCell.textContent = String(result.status);
        item.row.className = result.status === 0 || result.status === 4 ? "good" : "bad";
        if (result.status === 0 && result.file !== null)
            offerCopy(item, result, why);
        else if (result.status === 0)
            say(item.fate, () => t("repairedInPlace"));
        else
            say(item.fate, () => t("leftAlone"));
        return result.status === 0;
    }

    // Checks run one after another, in the order the saves came.
    let queue = Promise.resolve();

    function checkInTurn(items) {
        queue = queue.then(async () => {
            let repaired = 0;
            for (const item of items) {
                if (item.row.isConnected && (await checkItem(item)))
                    ++repaired;
            }
            const count = items.length;
            say($("announce"), () => t("summary", { checked: t("checked", { count }), repaired: t("repaired", { count: repaired }) }));
        });
        return queue;
    }

    // Saves waiting for the player's leave to edit them: the browser grants
    // it only from a click of the player's own, on the Allow button.
    let waiting = [];

    function showAllow() {
        const allow = $("allow");
        const button = $("allow-button");
        if (waiting.length === 0) {
            allow.hidden = true;
            return;
        }
        const count = waiting.length;
        say(button, () => (count === 1 ? t("allowOne") : t("allowMany", { count })));
        allow.hidden = false;
        button.focus();
    }

    async function take(entries) {
        const items = entries.map(addRow);
        const now = [];
        for (const item of items) {
            const { entry } = item;
            if (isHandle(entry) && canRepairInPlace(entry)) {
                item.granted = await writeGranted(entry);
                if (!item.granted) {
                    say(item.means, () => t("waiting"));
                    waiting.push(item);
                    continue;
                }
            }
            now.push(item);
        }
        showAllow();
        if (now.length > 0)
            await checkInTurn(now);
    }

    async function allowWaiting() {
        const asked = waiting;
        waiting = [];
        showAllow();
        // The Allow button is gone: the focus goes on to the results.
        $("results-title").focus();
        for (const item of asked) {
            // One question a save; the answer stands for its check.
            if (item.row.isConnected)
                item.granted = await askToWrite(item.entry);
            say(item.means, () => t("checking"));
        }
        await checkInTurn(asked);
    }

    function clearResults() {
        for (const offer of Array.from(offers))
            withdraw(offer);
        waiting = [];
        showAllow();
        $("rows").replaceChildren();
        $("results").hidden = true;
        sayings.delete($("announce"));
        $("announce").textContent = "";
    }

    function startPage() {
        $("needs-script").hidden = true;
        startLanguages();
        if (compiled === null) {
            $(cannotRun).hidden = false;
            return;
        }
        // Only now does the page offer what it can do.
        for (const id of ["intro-choose", "controls"])
            $(id).hidden = false;
        $("allow-button").addEventListener("click", allowWaiting);
        $("clear").addEventListener("click", () => {
            clearResults();
            $("files").focus(); // the button itself is gone
        });
        // Once the page is gone for good, so are its copies.
        window.addEventListener("pagehide", (event) => {
            if (!event.persisted)
                clearResults();
        });

        const input = $("files");
        input.addEventListener("change", () => {
            const files = Array.from(input.files);
            input.value = ""; // so that choosing the same saves again runs again
            take(files);
        });

        const pickerWrites = canSuspend && typeof window.showOpenFilePicker === "function"
            && typeof FileSystemFileHandle === "function" && typeof FileSystemFileHandle.prototype.createWritable === "function";
        if (pickerWrites) {
            $("in-place").hidden = false;
            $("how-in-place").hidden = false;
            $("in-place").addEventListener("click", async () => {
                let handles;
                try {
                    handles = await window.showOpenFilePicker({ multiple: true });
                } catch (error) {
                    return; // the player closed the picker
                }
                take(handles);
            });
        }

        // Drop anywhere. The items are gone once the event is over, so each
        // one's handle (or File) is asked for at once.
        let depth = 0;
        const hasFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files");
        document.addEventListener("dragenter", (event) => {
            if (hasFiles(event) && depth++ === 0)
                document.body.classList.add("dragging");
        });
        document.addEventListener("dragleave", (event) => {
            if (hasFiles(event) && --depth === 0)
                document.body.classList.remove("dragging");
        });
        document.addEventListener("dragover", (event) => {
            if (!hasFiles(event))
                return;
            event.preventDefault();
            event.dataTransfer.dropEffect = "copy";
        });
        document.addEventListener("drop", async (event) => {
            if (!hasFiles(event))
                return;
            event.preventDefault();
            depth = 0;
            document.body.classList.remove("dragging");
            const items = Array.from(event.dataTransfer.items).filter((item) => item.kind === "file");
            const taken = items.map((item) => ({
                file: item.getAsFile(),
                handle: pickerWrites && typeof item.getAsFileSystemHandle === "function" ? item.getAsFileSystemHandle() : null,
            }));
            const entries = [];
            for (const { file, handle } of taken) {
                let got = null;
                try {
                    got = handle === null ? null : await handle; // none for an item made by a script
                } catch (error) {
                    got = null;
                }
                if (got && got.kind === "directory")
                    entries.push({ name: got.name, unopenable: true });
                else
                    entries.push(got || file);
            }
            take(entries);
        });
    }

    startPage();
    return Object.freeze({ repair });
})();

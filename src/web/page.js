
"use strict";
// The page runs the console tool's own repair procedure, compiled to
// WebAssembly, once for each save. The module asks the page to open, read,
// write, commit and close the save, and to print the tool's message.
//
// A FileSystemFileHandle is repaired in place: the module drives the
// browser's asynchronous file calls itself, suspended on each through
// JavaScript Promise Integration, so a refused write is its own failure and
// never "fixed". A File is only read: where the repair applies, the result
// is a repaired copy, made of slices of the original and the one new byte.
var tovra = (function () {
    const moduleBase64 = "@MODULE@";

    // The tool reads the layout byte and the defect byte right after it,
    // and nothing else: a save of any size is checked by these two reads.
    const firstByte = 0x2266;
    const bytesRead = 2;

    let compiled = null;
    try {
        compiled = new WebAssembly.Module(Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0)));
    } catch (error) {
        compiled = null;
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

    // A File (or the File of a handle that cannot be written here): read
    // the two bytes first, so the run itself needs nothing asynchronous.
    // null for what cannot be opened at all (a dropped folder, a vanished
    // file): the procedure's own failure to open it.
    async function repairCopy(file, name) {
        let twoBytes = null;
        try {
            if (file !== null)
                twoBytes = new Uint8Array(await file.slice(firstByte, firstByte + bytesRead).arrayBuffer());
        } catch (error) {
            twoBytes = null; // gone or unreadable since it was chosen
        }
        let patch = null;
        const { status, message } = await runTool(name, {
            open: () => (twoBytes === null ? -1 : 0),
            read: (offset) => {
                const at = offset - firstByte;
                return at >= 0 && at < twoBytes.length ? twoBytes[at] : -1;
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
            const parts = [file.slice(0, patch.offset), new Uint8Array([patch.value]), file.slice(patch.offset + 1)];
            copy = new File(parts, name, { type: file.type || "application/octet-stream" });
        }
        return { status, message, file: copy };
    }

    // Handles of the origin private file system have no permission calls
    // in some browsers: they are always writable.
    async function writeGranted(handle) {
        return typeof handle.queryPermission !== "function"
            || (await handle.queryPermission({ mode: "readwrite" })) === "granted";
    }

    async function writePermission(handle) {
        return (await writeGranted(handle)) || (await handle.requestPermission({ mode: "readwrite" })) === "granted";
    }

    async function repairInPlace(handle) {
        let file = null;
        let writable = null;
        const { status, message } = await runTool(handle.name, {
            open: async () => {
                try {
                    if (!(await writePermission(handle)))
                        return -1;
                    file = await handle.getFile();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            read: async (offset) => {
                try {
                    const got = new Uint8Array(await file.slice(offset, offset + 1).arrayBuffer());
                    return got.length === 1 ? got[0] : -1;
                } catch (error) {
                    return -1;
                }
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
                // The written copy replaces the save only when it closes.
                const closing = writable;
                writable = null;
                try {
                    await closing.close();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            close: async () => {
                if (writable !== null) {
                    const abandoned = writable;
                    writable = null;
                    try {
                        await abandoned.abort();
                    } catch (error) {
                        // The save was never replaced: nothing is lost.
                    }
                }
                return 0;
            },
        }, true);
        return { status, message, file: null };
    }

    // Resolves to {status, message, file}: the tool's exit status and
    // message for the save, and for a File that needed the repair the
    // repaired copy (else null). A handle is repaired in place where the
    // browser can write it from here, else like its File.
    async function repair(item) {
        if (compiled === null)
            throw new Error("this browser cannot run the repair: it has no WebAssembly");
        if (isHandle(item)) {
            if (canRepairInPlace(item))
                return repairInPlace(item);
            let file = null;
            try {
                file = await item.getFile();
            } catch (error) {
                // gone: the run reports that it cannot open it
            }
            return repairCopy(file, item.name);
        }
        if (item instanceof File)
            return repairCopy(item, item.name);
        throw new TypeError("tovra.repair takes a File or a FileSystemFileHandle");
    }

    // ---- The page ----

    const $ = (id) => document.getElementById(id);

    // ---- The page's words, in the player's language ----

    // Every language's table, by language tag, joined in at build time from
    // lang/*.json: each has every key of English (the build checks). A
    // count's entry holds its plural forms.
    const words = @WORDS@;
    const languages = Object.keys(words);
    const storageKey = "tovra-language";
    let language = "en";

    // The text of key in the chosen language, its {placeholders} filled
    // from vars, a count's form chosen by the language's plural rules.
    function t(key, vars = {}) {
        let text = words[language][key];
        if (typeof text === "object")
            text = text[new Intl.PluralRules(language).select(vars.count)] || text.other;
        return text.replace(/\{(\w+)\}/g, (all, name) => vars[name]);
    }

    // What each element says, as functions of the language: run again when
    // the player picks another. Keyed by element, then by attribute ("" for
    // the element's text).
    const sayings = new Map();

    function show(element, attribute, text) {
        if (attribute === "")
            element.textContent = text();
        else
            element.setAttribute(attribute, text());
    }

    function say(element, text, attribute = "") {
        if (!sayings.has(element))
            sayings.set(element, new Map());
        sayings.get(element).set(attribute, text);
        show(element, attribute, text);
        return element;
    }

    function useLanguage(tag) {
        language = tag;
        document.documentElement.lang = tag;
        $("language").value = tag;
        for (const [element, texts] of sayings)
            for (const [attribute, text] of texts)
                show(element, attribute, text);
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

    // The player's own choice, kept where the browser lets the page keep it
    // (never for file:// in some browsers, never in some private modes).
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
            const option = new Option(words[tag].languageName, tag);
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
        useLanguage(pickLanguage([...(languages.includes(stored) ? [stored] : []), ...(navigator.languages || [navigator.language || "en"])]));
    }

    function cell(row, label) {
        return say(row.insertCell(), () => t(label), "data-label");
    }

    // What a run's status means for the player, and what to do next.
    const meanings = ["meansFixedCopy", "meansNotOpened", "meansSeek", "meansWrongLayout", "meansNotActive", "meansWrongValue", "meansNotWritten"];

    function meaning(result) {
        return result.status === 0 && result.file === null ? "meansFixedInPlace" : meanings[result.status] || "cannotRun";
    }

    // The message as the console shows it, without its blank lines.
    function shown(message) {
        return message.replace(/^\n+|\n+$/g, "");
    }

    // Checks the saves one after another, a row each, in the order given.
    // Each entry is a File, a handle, or {name, unopenable} for a folder.
    async function checkAll(entries) {
        $("results").hidden = false;
        const rows = $("rows");
        let repaired = 0;
        for (const entry of entries) {
            const row = rows.insertRow();
            const name = entry.name;
            const nameCell = cell(row, "save");
            nameCell.className = "name";
            nameCell.textContent = name;
            // The tool's message as it prints it, in English; under it, in
            // the player's language, what it means.
            const messageCell = cell(row, "message");
            const message = document.createElement("samp");
            message.lang = "en";
            const means = document.createElement("span");
            means.className = "means";
            messageCell.append(message, means);
            say(means, () => t("checking"));
            const statusCell = cell(row, "status");
            statusCell.className = "status";
            const fate = cell(row, "fate");
            let result;
            try {
                result = entry.unopenable ? await repairCopy(null, name) : await repair(entry);
            } catch (error) {
                row.className = "bad";
                say(means, () => t(error.reason || "cannotRun", error));
                say(fate, () => t("leftAlone"));
                continue;
            }
            message.textContent = shown(result.message);
            say(means, () => t(meaning(result)));
            statusCell.textContent = String(result.status);
            row.className = result.status === 0 || result.status === 4 ? "good" : "bad";
            if (result.status === 0) {
                ++repaired;
                if (result.file === null) {
                    say(fate, () => t("repairedInPlace"));
                } else {
                    const link = document.createElement("a");
                    link.href = URL.createObjectURL(result.file);
                    link.download = name;
                    fate.append(say(link, () => t("download")), say(document.createElement("span"), () => t("downloadThen")));
                }
            } else {
                say(fate, () => t(result.status === 6 ? "notWritten" : "leftAlone"));
            }
        }
        const count = entries.length;
        say($("announce"), () => t("summary", { checked: t("checked", { count }), repaired: t("repaired", { count: repaired }) }));
    }

    // Handles the browser will not yet let the page write ask first, from
    // a click of the player's own: the browser grants nothing without one.
    async function checkInPlace(entries) {
        const asking = [];
        for (const entry of entries) {
            if (isHandle(entry)) {
                try {
                    if (!(await writeGranted(entry)))
                        asking.push(entry);
                } catch (error) {
                    asking.push(entry);
                }
            }
        }
        if (asking.length === 0)
            return checkAll(entries);
        const allow = $("allow");
        const button = $("allow-button");
        say(button, () => (asking.length === 1 ? t("allowOne") : t("allowMany", { count: asking.length })));
        allow.hidden = false;
        button.focus();
        button.onclick = async () => {
            allow.hidden = true;
            button.onclick = null;
            for (const handle of asking) {
                try {
                    await handle.requestPermission({ mode: "readwrite" });
                } catch (error) {
                    // Refused: the run reports that it could not open the save.
                }
            }
            checkAll(entries);
        };
    }

    function startPage() {
        startLanguages();
        if (compiled === null) {
            $("unsupported").hidden = false;
            $("files").disabled = true;
            return;
        }
        const input = $("files");
        input.addEventListener("change", () => {
            const files = Array.from(input.files);
            input.value = ""; // so that choosing the same saves again runs again
            checkAll(files);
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
                checkInPlace(handles);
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
            checkInPlace(entries);
        });
    }

    startPage();
    return Object.freeze({ repair });
})();


// The page's wiring: the saves chosen, picked or dropped come in through
// take and are checked read-only, one after another; those whose check
// found the bug and that this browser can repair in place wait for the
// player's leave (one Allow for all of them), the rest are done at once.
function pageOf(engine, inPlace, words, rows, route) {
    const { t, say } = words;

    // Checks run one after another, in the order the saves came.
    let queue = Promise.resolve();

    function inTurn(job) {
        queue = queue.then(job);
        return queue;
    }

    // What became of a batch of saves, for the announcement: how many of
    // each kind rows.show gives, and those waiting for Allow.
    function tally() {
        return { checked: 0, inPlace: 0, copy: 0, healthy: 0, waiting: 0, leftAlone: 0 };
    }

    // The summary for screen readers: the count checked, then each kind
    // that some save came to (a count of none is never said).
    function announce(counts) {
        if (counts.checked === 0)
            return;
        const kinds = [["inPlace", "countInPlace"], ["copy", "countCopies"], ["healthy", "countHealthy"],
            ["waiting", "countWaiting"], ["leftAlone", "countLeftAlone"]];
        say($("announce"), () => t("summary", {
            checked: t("checked", { count: counts.checked }),
            counts: words.list(kinds.filter(([kind]) => counts[kind] > 0).map(([kind, key]) => t(key, { count: counts[kind] }))),
        }));
    }

    // The save repaired in place, its read-only check having found the bug.
    async function writeOne(item, checked) {
        try {
            const { result, why } = await route.write(item.entry, checked);
            return rows.show(item, result, why);
        } catch (error) {
            return rows.failed(item, error);
        }
    }

    // Saves waiting for the player's leave to edit them, each with its
    // check: the browser grants it only from a click of the player's own,
    // on the Allow button.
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

    // ask, where given, is the one question for leave to write all of
    // entries (a folder's), resolving to the answer; else each save that
    // needs it is asked for itself. folders gives the subfolder that holds
    // an entry, where one does.
    async function take(entries, ask = null, folders = new Map()) {
        // Rows for many saves go in some hundreds at a time, with a frame
        // between, so that the page keeps moving.
        const items = [];
        for (let at = 0; at < entries.length; at += 500) {
            if (at > 0)
                await new Promise((resolve) => setTimeout(resolve, 20));
            items.push(...entries.slice(at, at + 500).map((entry) => rows.add(entry, folders.get(entry) || "")));
        }
        for (const item of items)
            item.ask = ask;
        return inTurn(async () => {
            const counts = tally();
            const needing = [];
            for (const item of items) {
                if (!item.row.isConnected)
                    continue; // the results were cleared meanwhile
                ++counts.checked;
                let checked;
                rows.working(item);
                try {
                    checked = await route.check(item.entry, true);
                } catch (error) {
                    ++counts[rows.failed(item, error)];
                    continue;
                }
                if (!route.needsWrite(item.entry, checked)) {
                    ++counts[rows.show(item, checked, "")];
                } else if (await inPlace.writeGranted(item.entry)) {
                    ++counts[await writeOne(item, checked)];
                } else {
                    item.checked = checked;
                    rows.tell(item, "waiting");
                    needing.push(item);
                    ++counts.waiting;
                }
            }
            if (!items.some((item) => item.row.isConnected))
                return;
            waiting.push(...needing);
            // Said once the rows show it, Allow with them.
            await rows.shownAll();
            showAllow();
            announce(counts);
        });
    }

    async function allowWaiting() {
        const asked = waiting.filter((item) => item.row.isConnected);
        waiting = [];
        showAllow();
        // The Allow button is gone: the focus goes on to the results.
        $("results-title").focus();
        for (const item of asked)
            rows.tell(item, "asking");
        // One question a save, or one for a folder's saves, each from this
        // click; the answer stands for its repair.
        const answers = new Map();
        const askOnce = (ask) => {
            if (!answers.has(ask))
                answers.set(ask, ask());
            return answers.get(ask);
        };
        const granted = [];
        for (const item of asked) {
            granted.push(item.row.isConnected && (await (item.ask === null ? inPlace.askToWrite(item.entry) : askOnce(item.ask))));
            rows.tell(item, "checking");
        }
        await inTurn(async () => {
            const counts = tally();
            for (const [at, item] of asked.entries()) {
                if (!item.row.isConnected)
                    continue;
                ++counts.checked;
                // Refused: the copy of what was checked.
                if (granted[at])
                    rows.working(item);
                ++counts[granted[at] ? await writeOne(item, item.checked) : rows.show(item, item.checked, "notAllowed")];
            }
            await rows.shownAll();
            announce(counts);
        });
    }

    function clearResults() {
        rows.clear();
        waiting = [];
        showAllow();
        words.forget($("announce"));
        $("announce").textContent = "";
    }

    // The page as the build wrote it: a page saved from the browser holds
    // what the script made of it (a problem shown, old rows whose copies
    // are gone, the controls, the folder's), which this visit's script
    // did not make.
    function asBuilt() {
        for (const id of ["languages", "wasm-missing", "wasm-forbidden", "wasm-too-old", "intro-choose", "intro-unchanged",
            "again", "controls", "in-place", "folder", "folder-files", "folder-files-label", "how-in-place", "how-folder",
            "how-folder-files", "picker-refused", "allow", "results", "others", "clear"])
            $(id).hidden = true;
        rows.clear();
        for (const id of ["others-list", "folder-status", "announce"])
            $(id).replaceChildren();
        document.body.classList.remove("dragging");
    }

    // Where the browser shows no file picker (Chromium, in a frame of
    // another site), the page says so in place of the pickers' buttons.
    function pickerRefused() {
        const hadFocus = ["in-place", "folder"].some((id) => document.activeElement === $(id));
        for (const id of ["in-place", "how-in-place", "folder", "how-folder"])
            $(id).hidden = true;
        $("picker-refused").hidden = false;
        if (hadFocus)
            $("picker-refused").focus();
    }

    // Whether the page is shown in a frame of another site, whose
    // location it may not read.
    function framed() {
        try {
            return window.top.location.href === undefined;
        } catch (error) {
            return true;
        }
    }

    // A picker's failure: AbortError, the player closed it; anything else,
    // the browser refused to show it here. Resolves to what it gave, or
    // null.
    async function picked(show) {
        try {
            return await show();
        } catch (error) {
            if (error.name !== "AbortError")
                pickerRefused();
            return null;
        }
    }

    function start() {
        asBuilt();
        $("needs-script").hidden = true;
        words.start();
        if (engine.cannotRun !== "") {
            $(engine.cannotRun).hidden = false;
            return;
        }
        // Only now does the page offer what it can do.
        for (const id of ["intro-choose", "intro-unchanged", "controls"])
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

        const pickerWrites = engine.canSuspend && typeof window.showOpenFilePicker === "function"
            && typeof FileSystemFileHandle === "function" && typeof FileSystemFileHandle.prototype.createWritable === "function";
        if (pickerWrites && framed()) {
            pickerRefused();
        } else if (pickerWrites) {
            $("in-place").hidden = false;
            $("how-in-place").hidden = false;
            $("in-place").addEventListener("click", async () => {
                const handles = await picked(() => window.showOpenFilePicker({ multiple: true }));
                if (handles !== null)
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

    return Object.freeze({ start, take, clear: clearResults, framed, picked });
}

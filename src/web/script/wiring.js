
// The page's wiring: the saves chosen, picked or dropped come in through
// take, wait for the player's leave where they need it (the Allow button)
// or are checked at once, one after another, each down the one route.
function pageOf(engine, inPlace, words, rows) {
    const { t, say } = words;

    // Checks run one after another, in the order the saves came.
    let queue = Promise.resolve();

    function checkInTurn(items) {
        queue = queue.then(async () => {
            let repaired = 0;
            for (const item of items) {
                if (item.row.isConnected && (await rows.checkOne(item)))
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
        const items = entries.map(rows.add);
        const now = [];
        for (const item of items) {
            const { entry } = item;
            if (inPlace.isHandle(entry) && inPlace.canRepair(entry)) {
                item.granted = await inPlace.writeGranted(entry);
                if (!item.granted) {
                    rows.tell(item, "waiting");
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
                item.granted = await inPlace.askToWrite(item.entry);
            rows.tell(item, "checking");
        }
        await checkInTurn(asked);
    }

    function clearResults() {
        rows.clear();
        waiting = [];
        showAllow();
        words.forget($("announce"));
        $("announce").textContent = "";
    }

    function start() {
        $("needs-script").hidden = true;
        words.start();
        if (engine.cannotRun !== "") {
            $(engine.cannotRun).hidden = false;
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

        const pickerWrites = engine.canSuspend && typeof window.showOpenFilePicker === "function"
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

    return Object.freeze({ start });
}

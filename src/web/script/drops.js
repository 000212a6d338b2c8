
// Saves dropped anywhere on the page. The items are gone once the event is
// over, so each one's handle (or File) is asked for at once. While files
// are dragged over the page, it says what a drop will do.
// Owns #drop-note, and the body's "dragging" class.
function dropsOf(words, writes) {
    // Shown while files are dragged over the page, or not.
    function dragging(shown) {
        document.body.classList.toggle("dragging", shown);
        $("drop-note").hidden = !shown;
    }

    // take(saves) for each drop; writes, whether a dropped save's handle
    // can be written where it is.
    function start(take) {
        words.say($("drop-note"), () => words.t(writes ? "dropInPlace" : "dropCopies"));
        let depth = 0;
        const hasFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files");
        document.addEventListener("dragenter", (event) => {
            if (hasFiles(event) && depth++ === 0)
                dragging(true);
        });
        document.addEventListener("dragleave", (event) => {
            if (hasFiles(event) && --depth === 0)
                dragging(false);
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
            dragging(false);
            const items = Array.from(event.dataTransfer.items).filter((item) => item.kind === "file");
            const taken = items.map((item) => ({
                file: item.getAsFile(),
                handle: writes && typeof item.getAsFileSystemHandle === "function" ? item.getAsFileSystemHandle() : null,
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

    function reset() {
        dragging(false);
        $("drop-note").textContent = "";
    }

    return Object.freeze({ start, reset });
}


// The ways to choose saves: the file input (read only, a copy offered)
// and, where this browser can repair in place, its file picker; and what
// the page says where the browser refuses to show a picker. The main way
// to choose is the picker where it repairs in place, else the input.
// Owns #files, #files-label, #in-place, #how-in-place and #picker-refused.
function pickersOf(engine) {
    // Whether a picked save can be written where it is.
    const writes = engine.canSuspend && typeof window.showOpenFilePicker === "function"
        && typeof FileSystemFileHandle === "function" && typeof FileSystemFileHandle.prototype.createWritable === "function";
    // What else hides when the browser shows no picker.
    const whenRefused = [];

    // Where the browser shows no file picker (Chromium, in a frame of
    // another site), the page says so in place of the pickers' buttons;
    // the focus, where it was on one of them, goes to that line.
    function refused() {
        const had = document.activeElement;
        $("in-place").hidden = true;
        $("how-in-place").hidden = true;
        $("files-label").classList.add("main");
        for (const hide of whenRefused)
            hide();
        $("picker-refused").hidden = false;
        if (had && had.hidden)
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
                refused();
            return null;
        }
    }

    // The input, where the focus goes when nothing else is left to hold it.
    function focus() {
        $("files").focus();
    }

    // take(saves) for each choice.
    function start(take) {
        const input = $("files");
        input.addEventListener("change", () => {
            const files = Array.from(input.files);
            input.value = ""; // so that choosing the same saves again runs again
            take(files);
        });
        if (!writes)
            $("files-label").classList.add("main");
        if (writes && framed()) {
            refused();
        } else if (writes) {
            $("in-place").hidden = false;
            $("how-in-place").hidden = false;
            $("in-place").addEventListener("click", async () => {
                const handles = await picked(() => window.showOpenFilePicker({ multiple: true }));
                if (handles !== null)
                    take(handles);
            });
        }
    }

    function reset() {
        for (const element of [$("in-place"), $("how-in-place"), $("picker-refused")])
            element.hidden = true;
        $("files-label").classList.remove("main");
    }

    return Object.freeze({ writes, framed, picked, focus, start, reset, whenRefused: (hide) => whenRefused.push(hide) });
}

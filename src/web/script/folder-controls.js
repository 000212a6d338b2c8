// The saves folder's controls: choose the folder once (the browser's
// folder picker, the folder kept for the next visit; or, where a page
// cannot keep one, a folder input), check every save in it again with one
// click, forget it. The saves found go to the page's one flow (page.take)
// with the folder's one question for leave to write them.
function folderControlsOf(engine, inPlace, folder, kept, words, rows, page) {
    const { t, say, sayWith } = words;
    const status = $("folder-status");
    // The folder on offer for checking again.
    let chosen = null;

    // key's text in the status line, {folder} the folder's name as it is
    // on disk; a problem shown as one.
    function tell(key, name, problem = false) {
        status.className = problem ? "problem" : "hint";
        sayWith(status, key, { folder: () => rows.nameElement(name) });
    }

    // The files that are not saves of this game: counted, and listed by
    // name in the disclosure under the results.
    function showOthers(names) {
        const list = names.map((name) => {
            const item = document.createElement("li");
            item.append(rows.nameElement(name));
            return item;
        });
        $("others-list").replaceChildren(...list);
        say($("others-count"), () => t("others", { count: names.length }));
        $("others").open = false;
        $("others").hidden = names.length === 0;
    }

    // The folder's files read: its saves go to the page, the others are
    // counted. ask is the folder's question for leave to write (null for
    // a folder input, whose saves are only read).
    async function checkFiles(name, files, ask) {
        const { saves, others } = await folder.sort(files);
        page.clear();
        showOthers(others);
        if (others.length > 0)
            $("results").hidden = false;
        if (saves.length === 0) {
            tell("noSaves", name);
            return;
        }
        await page.take(saves.map((save) => save.entry), ask, new Map(saves.map((save) => [save.entry, save.folder])));
    }

    // Read access to the folder: asked, from the player's click, only
    // where this visit does not have it yet (a new visit may need it).
    async function readAllowed(handle) {
        if (typeof handle.queryPermission !== "function")
            return true;
        if ((await handle.queryPermission({ mode: "read" })) === "granted")
            return true;
        return (await handle.requestPermission({ mode: "read" })) === "granted";
    }

    // What kept the page from reading the folder, and the way to choose
    // it again.
    function trouble(key, name) {
        tell(key, name, true);
        $("folder").focus();
    }

    async function checkFolder(handle) {
        status.replaceChildren();
        words.forget(status);
        let files;
        try {
            if (!(await readAllowed(handle))) {
                trouble("folderRefused", handle.name);
                return;
            }
            files = await folder.filesOf(handle);
        } catch (error) {
            // A folder moved, renamed or deleted is not found; anything
            // else kept the page from reading it.
            trouble(error.name === "NotFoundError" ? "folderGone" : "folderRefused", handle.name);
            return;
        }
        await checkFiles(handle.name, files, () => inPlace.askToWrite(handle));
    }

    function offerAgain(handle) {
        chosen = handle;
        sayWith($("again-button"), "again", { folder: () => rows.nameElement(handle.name) });
        $("again").hidden = false;
    }

    async function choose() {
        const handle = await page.picked(() => window.showDirectoryPicker({ id: "saves", mode: "read" }));
        if (handle === null)
            return;
        offerAgain(handle);
        const keptIt = await kept.keep(handle);
        await checkFolder(handle);
        if (!keptIt)
            tell("notKept", handle.name);
    }

    async function forget() {
        if (!(await kept.forget()))
            return; // still kept, and still offered
        chosen = null;
        $("again").hidden = true;
        tell("forgotten", "");
        $("folder").focus(); // the buttons themselves are gone
    }

    async function start() {
        if (engine.cannotRun !== "")
            return;
        // Once the results are cleared, so is the list of other files.
        $("clear").addEventListener("click", () => showOthers([]));
        // In a frame of another site the browser shows no folder picker:
        // the folder input is offered there instead.
        if (typeof window.showDirectoryPicker === "function" && !page.framed()) {
            $("folder").hidden = false;
            $("how-folder").hidden = false;
            $("folder").addEventListener("click", choose);
            $("again-button").addEventListener("click", () => chosen && checkFolder(chosen));
            $("forget").addEventListener("click", forget);
            const handle = await kept.find();
            if (handle !== null)
                offerAgain(handle);
            return;
        }
        const input = $("folder-files");
        if (!("webkitdirectory" in input))
            return;
        for (const id of ["folder-files", "folder-files-label", "how-folder-files"])
            $(id).hidden = false;
        // WebKit's dialog may let only files be chosen: the hint says what
        // to do then.
        if (inWebKit)
            $("how-folder-files").append(" ", say(document.createElement("span"), () => t("folderFilesOnly")));
        input.addEventListener("change", () => {
            const chosenFiles = Array.from(input.files);
            input.value = ""; // so that the same folder chosen again runs again
            if (chosenFiles.length === 0)
                return; // nothing chosen: no folder to name
            // Files without a folder are saves chosen one by one.
            if (chosenFiles.every((file) => file.webkitRelativePath === "")) {
                status.replaceChildren();
                words.forget(status);
                showOthers([]);
                page.take(chosenFiles);
                return;
            }
            const files = folder.filesOfInput(chosenFiles);
            const name = files.length > 0 ? files[0].file.webkitRelativePath.split("/")[0] : "";
            checkFiles(name, files, null);
        });
    }

    return Object.freeze({ start });
}

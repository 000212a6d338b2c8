// The saves folder's controls: choose the folder once (the browser's
// folder picker, the folder kept for the next visit; or, where a page
// cannot keep one, a folder input), check every save in it again with one
// click, forget it. The saves found go to the page's one flow
// (checks.take) with the folder's one question for leave to write them;
// the files that are not saves, to the table.
// Owns #again, #again-button, #forget, #folder, #how-folder,
// #how-folder-unkept, #folder-files, #folder-files-label,
// #how-folder-files, #folder-status and #folder-not-kept.
// inWebKit says whether the page runs in WebKit, whose folder input's
// dialog may let only files be chosen (WebKitGTK's does).
function folderControlsOf(inPlace, folder, kept, words, names, table, pickers, checks, clear, inWebKit) {
    const { t, say, sayWith } = words;
    const status = $("folder-status");
    // The folder on offer for checking again.
    let chosen = null;

    // key's text in the status line, {folder} the folder's name as it is
    // on disk; a problem shown as one.
    function tell(key, name, problem = false) {
        status.className = problem ? "problem" : "hint";
        sayWith(status, key, { folder: () => names.nameElement(name) });
    }

    // The folder's files read: its saves go to the page, the others are
    // counted. ask is the folder's question for leave to write (null for
    // a folder input, whose saves are only read).
    async function checkFiles(name, files, ask) {
        const { saves, others } = await folder.sort(files);
        clear();
        table.showOthers(others);
        if (saves.length === 0) {
            tell("noSaves", name);
            return;
        }
        await checks.take(saves.map((save) => save.entry), ask, new Map(saves.map((save) => [save.entry, save.folder])));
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

    // What kept the page from reading the folder, where its results would
    // be: an earlier check's rows are gone with it, so that none reads as
    // this check's. The way to choose it again has the focus.
    function trouble(key, name) {
        clear();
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
            // A folder moved, renamed or deleted is not found, and no
            // longer offered to check again; anything else kept the page
            // from reading it.
            const gone = error.name === "NotFoundError";
            $("again-button").hidden = gone;
            $("again").hidden = gone && $("forget").hidden;
            trouble(gone ? "folderGone" : "folderRefused", handle.name);
            return;
        }
        await checkFiles(handle.name, files, () => inPlace.askToWrite(handle));
    }

    // The folder offered to check again, in this visit; Forget with it
    // only where the page keeps it.
    function offerAgain(handle, keptIt) {
        chosen = handle;
        sayWith($("again-button"), "again", { folder: () => names.nameElement(handle.name) });
        $("again-button").hidden = false;
        $("forget").hidden = !keptIt;
        $("again").hidden = false;
    }

    async function choose() {
        const handle = await pickers.picked(() => window.showDirectoryPicker({ id: "saves", mode: "read" }));
        if (handle === null)
            return;
        const keptIt = kept.canKeep && (await kept.keep(handle));
        offerAgain(handle, keptIt);
        // Where the page could keep it and the browser would not let it
        // (site data blocked, some private windows), a line of its own.
        const notKept = $("folder-not-kept");
        notKept.hidden = keptIt || !kept.canKeep;
        if (notKept.hidden)
            words.forget(notKept);
        else
            sayWith(notKept, "notKept", { folder: () => names.nameElement(handle.name) });
        await checkFolder(handle);
    }

    async function forget() {
        if (!(await kept.forget()))
            return; // still kept, and still offered
        chosen = null;
        $("again").hidden = true;
        tell("forgotten", "");
        $("folder").focus(); // the buttons themselves are gone
    }

    // The folder input, whose folder is read and never kept: where the
    // browser has no folder picker, or shows none here.
    function offerInput() {
        const input = $("folder-files");
        if (!("webkitdirectory" in input) || !input.hidden)
            return;
        for (const element of [$("folder-files"), $("folder-files-label"), $("how-folder-files")])
            element.hidden = false;
        // The hint says what to do where only files can be chosen.
        if (inWebKit)
            say($("how-folder-files"), () => t("howFolderFiles") + " " + t("folderFilesOnly"));
        input.addEventListener("change", () => {
            const chosenFiles = Array.from(input.files);
            input.value = ""; // so that the same folder chosen again runs again
            if (chosenFiles.length === 0)
                return; // nothing chosen: no folder to name
            // Files without a folder are saves chosen one by one.
            if (chosenFiles.every((file) => file.webkitRelativePath === "")) {
                status.replaceChildren();
                words.forget(status);
                table.showOthers([]);
                checks.take(chosenFiles);
                return;
            }
            const files = folder.filesOfInput(chosenFiles);
            const name = files.length > 0 ? files[0].file.webkitRelativePath.split("/")[0] : "";
            checkFiles(name, files, null);
        });
    }

    async function start() {
        // In a frame of another site the browser shows no folder picker,
        // and it may refuse to show one elsewhere too: the folder input is
        // offered there instead.
        if (typeof window.showDirectoryPicker !== "function" || pickers.framed()) {
            offerInput();
            return;
        }
        pickers.whenRefused(() => {
            for (const element of [$("folder"), $("how-folder"), $("how-folder-unkept")])
                element.hidden = true;
            offerInput();
        });
        $("folder").hidden = false;
        $("how-folder").hidden = !kept.canKeep;
        $("how-folder-unkept").hidden = kept.canKeep;
        $("folder").addEventListener("click", choose);
        $("again-button").addEventListener("click", () => chosen && checkFolder(chosen));
        $("forget").addEventListener("click", forget);
        if (!kept.canKeep) {
            await kept.forget(); // one kept here by an earlier version of the page
            return;
        }
        const handle = await kept.find();
        if (handle !== null)
            offerAgain(handle, true);
    }

    function reset() {
        for (const element of [$("again"), $("again-button"), $("forget"), $("folder"), $("how-folder"), $("how-folder-unkept"),
            $("folder-files"), $("folder-files-label"), $("how-folder-files"), $("folder-not-kept")])
            element.hidden = true;
        for (const element of [status, $("folder-not-kept")]) {
            words.forget(element);
            element.replaceChildren();
        }
    }

    return Object.freeze({ start, reset });
}

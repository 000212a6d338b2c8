// A folder's saves: the files directly in it and in its immediate
// subfolders (many games keep a folder per slot), each told a save of this
// game or another file by its layout byte alone. Deeper folders are not
// read. Only reads: nothing here writes.
function folderOf() {
    // A save of this game holds the one layout byte the tool knows where
    // the tool reads it; a file too short to hold it is no save.
    async function isSave(file) {
        if (file.size <= core.firstByte)
            return false;
        const got = new Uint8Array(await file.slice(core.firstByte, core.firstByte + 1).arrayBuffer());
        return got.length === 1 && got[0] === core.layoutValue;
    }

    // {entry, file, folder} of each file in the folder behind handle and in its
    // immediate subfolders (folder: the subfolder's name, "" for none), in
    // name order within each folder, the folder's own first. Throws where the folder itself cannot be read (gone,
    // or no longer allowed); a subfolder or file that cannot be read is
    // left out, as it would be of a listing.
    async function filesOf(handle) {
        const found = [];
        const subfolders = [];
        for (const entry of await sorted(handle)) {
            if (entry.kind === "directory")
                subfolders.push(entry);
            else
                found.push({ entry, folder: "" });
        }
        for (const subfolder of subfolders) {
            try {
                const inIt = (await sorted(subfolder)).filter((entry) => entry.kind === "file");
                found.push(...inIt.map((entry) => ({ entry, folder: subfolder.name })));
            } catch (error) {
                // an unreadable subfolder: nothing of it is checked
            }
        }
        const files = [];
        for (const { entry, folder } of found) {
            try {
                files.push({ entry, file: await entry.getFile(), folder });
            } catch (error) {
                // gone since the listing
            }
        }
        return files;
    }

    async function sorted(handle) {
        const entries = [];
        for await (const entry of handle.values())
            entries.push(entry);
        return entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    }

    // The same for the Files of a folder chosen in a file input
    // (webkitdirectory), which lists every file under it: those deeper
    // than one subfolder are left out, as they are of a handle's folder.
    function filesOfInput(list) {
        const depth = (file) => file.webkitRelativePath.split("/").length;
        const path = (file) => file.webkitRelativePath;
        return Array.from(list)
            .filter((file) => depth(file) <= 3)
            .sort((a, b) => depth(a) - depth(b) || (path(a) < path(b) ? -1 : path(a) > path(b) ? 1 : 0))
            .map((file) => ({ entry: file, file, folder: depth(file) === 3 ? file.webkitRelativePath.split("/")[1] : "" }));
    }

    // Chromium writes a file in place through a copy beside it, NAME.crswap,
    // which it leaves there where the write never ended (the tab closed, the
    // disk full): a copy of the save's bytes, the browser's own, and never a
    // save to check or repair.
    const browsersCopy = (name) => name.endsWith(".crswap");

    // Splits the files into {saves, others}: saves {entry, folder}, others
    // the names (under their subfolder); a file that cannot be read is
    // another file too.
    async function sort(files) {
        const saves = [];
        const others = [];
        for (const { entry, file, folder } of files) {
            let save = false;
            try {
                save = !browsersCopy(entry.name) && (await isSave(file));
            } catch (error) {
                save = false;
            }
            if (save)
                saves.push({ entry, folder });
            else
                others.push(folder === "" ? entry.name : folder + "/" + entry.name);
        }
        return { saves, others };
    }

    return Object.freeze({ filesOf, filesOfInput, sort });
}

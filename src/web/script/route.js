
// The routes a save takes. The page checks every save read-only first
// (check); only a handle whose check found the bug, and that this browser
// can write, is then repaired in place (write), once the player allowed
// it. tovra.repair (repair) takes a File or a handle the same way.
function routeOf(engine, copy, inPlace) {
    function runnable() {
        if (engine.cannotRun !== "")
            throw new Error("this browser cannot run the repair");
    }

    // One row's save, read and never written: a File, a handle, or {name,
    // unopenable} for what cannot be opened at all (a dropped folder).
    // Resolves as copy.check does; watched for a row, whose copy is
    // offered until the player clicks (a large save's pieces are read for
    // that, until stopped() says the row is no longer wanted).
    async function check(entry, watched = false, stopped = () => false) {
        runnable();
        if (entry.unopenable)
            return copy.check(null, entry.name);
        if (inPlace.isHandle(entry))
            return copy.checkHandle(entry, watched, stopped);
        if (entry instanceof File)
            return copy.check(entry, entry.name, () => entry, watched, stopped);
        throw new TypeError("tovra.repair takes a File or a FileSystemFileHandle");
    }

    // Whether the save whose check gave checked can be repaired in place.
    function needsWrite(entry, checked) {
        return inPlace.isHandle(entry) && inPlace.canRepair(entry)
            && checked.status === core.outcomes.fixed.status && checked.file !== null;
    }

    // Whether the handle's save is still there: Chromium gives the handle
    // of a save deleted, or moved with its folder, no File, and that of a
    // save whose name a folder took an empty one.
    async function stillThere(handle) {
        try {
            return (await handle.getFile()).size > 0;
        } catch (error) {
            return false;
        }
    }

    // The handle repaired in place, written only where it still holds what
    // was checked (checked.unchanged). Resolves to {result, why, now}:
    // where the write failed, result is a fresh check's copy and why the
    // words' key that says so; where the run found no save to repair
    // though the check did, now is "gone" if the save is no longer there,
    // else "same" (the run's result is what the save holds now).
    async function write(handle, checked) {
        runnable();
        const result = await inPlace.repair(handle, checked.unchanged);
        if (result.status === core.outcomes.notWritten.status)
            return { result: await copy.checkHandle(handle, true), why: result.why, now: "same" };
        if (result.status === core.outcomes.fixed.status || ((await checked.now()) !== "gone" && (await stillThere(handle))))
            return { result, why: "", now: "same" };
        return { result, why: "", now: "gone" };
    }

    // Resolves to {status, message, file}: the tool's exit status and
    // message for the save, and for a File that needed the repair the
    // repaired copy (else null). A handle is repaired in place where the
    // browser can write it from here and the page may (it asks once);
    // else like its File.
    async function repair(item) {
        runnable();
        if (!(item instanceof File) && !inPlace.isHandle(item))
            throw new TypeError("tovra.repair takes a File or a FileSystemFileHandle");
        if (inPlace.isHandle(item) && inPlace.canRepair(item) && (await inPlace.askToWrite(item))) {
            const { status, message } = await inPlace.repair(item);
            return { status, message, file: null };
        }
        const { status, message, file } = await check(item);
        return { status, message, file };
    }

    return Object.freeze({ check, needsWrite, write, repair });
}

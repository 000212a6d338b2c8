
// The one route a save takes: a handle is repaired in place where this
// browser can write it and the player allowed it; anything else, and a
// handle whose write in place failed, is checked as a copy.
function routeOf(engine, copy, inPlace) {
    // Resolves to {result, why}: result as copy.check or inPlace.repair
    // give it, why the words' key that says why a handle that could have
    // been repaired in place went down the copy path ("" where none).
    // granted says whether the player let the page write the handle
    // (asked once, before). With copyIfNotWritten false, a write that
    // failed in place is the result itself.
    async function take(item, granted, copyIfNotWritten) {
        if (engine.cannotRun !== "")
            throw new Error("this browser cannot run the repair");
        if (inPlace.isHandle(item)) {
            if (!inPlace.canRepair(item))
                return { result: await copy.checkHandle(item), why: "" };
            if (!granted)
                return { result: await copy.checkHandle(item), why: "notAllowed" };
            const result = await inPlace.repair(item);
            if (copyIfNotWritten && result.status === core.outcomes.notWritten.status)
                return { result: await copy.checkHandle(item), why: "notWritten" };
            return { result, why: "" };
        }
        if (item instanceof File)
            return { result: await copy.check(item, item.name), why: "" };
        throw new TypeError("tovra.repair takes a File or a FileSystemFileHandle");
    }

    // One row's save: a File, a handle, or {name, unopenable} for what
    // cannot be opened at all (a dropped folder).
    function check(entry, granted) {
        if (entry.unopenable)
            return copy.check(null, entry.name).then((result) => ({ result, why: "" }));
        return take(entry, granted, true);
    }

    // Resolves to {status, message, file}: the tool's exit status and
    // message for the save, and for a File that needed the repair the
    // repaired copy (else null). A handle is repaired in place where the
    // browser can write it from here and the page may (it asks once);
    // else like its File.
    async function repair(item) {
        const granted = inPlace.isHandle(item) && inPlace.canRepair(item) && (await inPlace.askToWrite(item));
        const { status, message, file } = (await take(item, granted, false)).result;
        return { status, message, file };
    }

    return Object.freeze({ check, repair });
}

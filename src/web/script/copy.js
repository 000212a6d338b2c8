
// The read-only layer: a File (or the File of a handle that cannot be
// written here) is read, checked and, where the repair applies, given back
// as a repaired copy; the save itself is never written.
function copyLayer(engine) {
    // A save (some kilobytes) is read whole when it is checked, so that its
    // repaired copy holds exactly the bytes that were checked. Past this
    // size only its size, its time and the two bytes are kept.
    const wholeLimit = 64 * 1024 * 1024;
    const { firstByte, bytesRead } = core;

    function sameBytes(a, b) {
        if (a.length !== b.length)
            return false;
        for (let i = 0; i < a.length; ++i) {
            if (a[i] !== b[i])
                return false;
        }
        return true;
    }

    // What a File held when it was read: {size, lastModified, bytes, two},
    // bytes being the whole save up to wholeLimit (else null) and two the
    // bytes at firstByte. Throws where it cannot be read.
    async function snapshot(file) {
        if (file.size <= wholeLimit) {
            // The whole File as it is now: Firefox gives a save that grew
            // since it was chosen whole, though its size says otherwise.
            const bytes = new Uint8Array(await file.arrayBuffer());
            return { size: bytes.length, lastModified: file.lastModified, bytes, two: bytes.slice(firstByte, firstByte + bytesRead) };
        }
        const two = new Uint8Array(await file.slice(firstByte, firstByte + bytesRead).arrayBuffer());
        return { size: file.size, lastModified: file.lastModified, bytes: null, two };
    }

    // What a failed read of a save says of it: Chromium fails with
    // NotFoundError, Firefox with AbortError, where the save is no longer
    // there; Chromium refuses to read a chosen File that changed on disk,
    // and any other failure is taken for a change too.
    const failedRead = (error) => (error.name === "NotFoundError" || error.name === "AbortError" ? "gone" : "changed");

    // What the save read again now is beside what seen recorded: "same",
    // "changed", or "gone" where it is no longer there.
    async function stateBeside(file, seen) {
        try {
            const now = await snapshot(file);
            const same = now.size === seen.size && now.lastModified === seen.lastModified && sameBytes(now.two, seen.two)
                && (seen.bytes === null || sameBytes(now.bytes, seen.bytes));
            return same ? "same" : "changed";
        } catch (error) {
            return failedRead(error);
        }
    }

    // Reads the File first, so the run itself needs nothing asynchronous.
    // file is null for what cannot be opened at all (a dropped folder, a
    // vanished file): the procedure's own failure to open it. reread gives
    // the File to compare with later (a handle's current one, or the same
    // File). Resolves to {status, message, file, now, unchanged}: now()
    // tells what the save is beside what was checked ("same", "changed" or
    // "gone"), unchanged() whether it still holds what was checked.
    async function check(file, name, reread = () => file) {
        let seen = null;
        try {
            if (file !== null)
                seen = await snapshot(file);
        } catch (error) {
            seen = null; // gone or unreadable since it was chosen
        }
        let patch = null;
        const { status, message } = await engine.run(name, {
            open: () => (seen === null ? -1 : 0),
            read: (offset) => {
                if (seen.bytes !== null)
                    return offset < seen.bytes.length ? seen.bytes[offset] : -1;
                const at = offset - firstByte;
                return at >= 0 && at < seen.two.length ? seen.two[at] : -1;
            },
            write: (offset, value) => {
                patch = { offset, value };
                return value;
            },
            commit: () => 0,
            close: () => 0,
        }, false);
        let copy = null;
        if (status === core.outcomes.fixed.status && patch !== null) {
            // Never the chosen file's own type: a copy of trap.html must
            // not open as a page of this origin.
            const type = "application/octet-stream";
            if (seen.bytes !== null) {
                const bytes = seen.bytes.slice();
                bytes[patch.offset] = patch.value;
                copy = new File([bytes], name, { type });
            } else {
                const parts = [file.slice(0, patch.offset), new Uint8Array([patch.value]), file.slice(patch.offset + 1)];
                copy = new File(parts, name, { type });
            }
        }
        const now = async () => {
            if (seen === null)
                return "changed";
            try {
                return await stateBeside(await reread(), seen);
            } catch (error) {
                return failedRead(error);
            }
        };
        const unchanged = async () => (await now()) === "same";
        return { status, message, file: copy, now, unchanged };
    }

    // The same for a handle's File, read again from the handle to compare.
    async function checkHandle(handle) {
        let file = null;
        try {
            file = await handle.getFile();
        } catch (error) {
            // gone: the run reports that it cannot open it
        }
        return check(file, handle.name, () => handle.getFile());
    }

    return Object.freeze({ check, checkHandle });
}

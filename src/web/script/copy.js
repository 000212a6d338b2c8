
// The read-only layer: a File (or the File of a handle that cannot be
// written here) is read, checked and, where the repair applies, given back
// as a repaired copy; the save itself is never written. inWebKit says
// whether the page runs in WebKit, whose File reads no more than the size
// it had when chosen (so a save that grew since with its time kept looks
// unchanged), and fails every read of a File whose save got a new time
// with NotFoundError, as of a save no longer there.
function copyLayer(engine, inWebKit) {
    // A save (some kilobytes) is read whole when it is checked, so that its
    // repaired copy holds exactly the bytes that were checked. Past this
    // size only its size, its time and the two bytes are kept, and where
    // its copy is offered, a digest of each piece of it.
    const wholeLimit = 64 * 1024 * 1024;
    const pieceSize = 1024 * 1024;
    const { firstByte, bytesRead } = core;

    function sameBytes(a, b, except = -1) {
        if (a.length !== b.length)
            return false;
        for (let i = 0; i < a.length; ++i) {
            if (a[i] !== b[i] && i !== except)
                return false;
        }
        return true;
    }

    // A digest of the first length bytes of piece (whose buffer is its
    // own): enough to tell a changed piece, not meant to withstand anyone
    // who wants to hide a change.
    function pieceDigest(piece, length) {
        piece.fill(0, length, (length + 3) & ~3);
        const words = new Int32Array(piece.buffer, 0, (length + 3) >> 2);
        let a = 0x9e3779b9 ^ length;
        let b = 0x85ebca6b;
        for (let i = 0; i < words.length; ++i) {
            const word = words[i];
            a = Math.imul(a ^ word, 0x01000193);
            b = Math.imul(b + word, 0x5bd1e995) ^ (b >>> 13);
        }
        return a + ":" + b;
    }

    // Reads file whole, streamed, and hands each piece's digest in turn to
    // each(digest, index), which returns false to stop there. Resolves to
    // the bytes read, or -1 where it stopped. The stream gives what is on
    // disk now, past the size the File reports where the save grew
    // (Firefox); Chromium refuses to read a File that changed.
    async function digests(file, each) {
        const reader = file.stream().getReader();
        const piece = new Uint8Array(pieceSize + 4);
        let filled = 0;
        let total = 0;
        let index = 0;
        for (;;) {
            const { done, value } = await reader.read();
            if (done)
                break;
            total += value.length;
            for (let at = 0; at < value.length;) {
                const taken = Math.min(pieceSize - filled, value.length - at);
                piece.set(value.subarray(at, at + taken), filled);
                filled += taken;
                at += taken;
                if (filled === pieceSize) {
                    filled = 0;
                    if (!each(pieceDigest(piece, pieceSize), index++)) {
                        await reader.cancel();
                        return -1;
                    }
                }
            }
        }
        if (filled > 0 && !each(pieceDigest(piece, filled), index))
            return -1;
        return total;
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

    // What a failed read of file says of the save, beside seen (what was
    // checked): "gone", "changed", or "changedOrGone" where the page cannot
    // tell. Chromium fails with NotFoundError, Firefox with AbortError,
    // where the save is no longer there, and a handle with
    // TypeMismatchError where a folder took its name; Chromium refuses to
    // read a chosen File that changed on disk, and any other failure is
    // taken for a change too. WebKit fails with NotFoundError for both,
    // but its File gives the save's time as it is now: a new one where it
    // changed, and where there is none to give (the save is not there) the
    // time of the moment, which moves with the clock.
    async function failedRead(error, file = null, seen = null) {
        if (error.name === "AbortError" || error.name === "TypeMismatchError")
            return "gone";
        if (error.name !== "NotFoundError")
            return "changed";
        if (file === null || seen === null)
            return "gone";
        const first = file.lastModified;
        await new Promise((resolve) => setTimeout(resolve, 20));
        if (file.lastModified !== first)
            return "gone";
        if (first !== seen.lastModified)
            return "changed";
        return inWebKit ? "changedOrGone" : "gone";
    }

    // What the save read again now is beside what seen recorded: "same",
    // "changed", "gone" where it is no longer there, or "changedOrGone".
    // A small save is compared with the copy's bytes but the one written
    // at patch; a large one piece by piece with the digests in
    // seen.pieces.
    async function stateBeside(file, seen, copy, patch) {
        try {
            const now = await snapshot(file);
            if (now.size !== seen.size || now.lastModified !== seen.lastModified || !sameBytes(now.two, seen.two))
                return "changed";
            if (now.bytes !== null)
                return sameBytes(now.bytes, new Uint8Array(await copy.arrayBuffer()), patch.offset) ? "same" : "changed";
            const read = await digests(file, (digest, index) => digest === seen.pieces[index]);
            return read === seen.size ? "same" : "changed";
        } catch (error) {
            return failedRead(error, file, seen);
        }
    }

    // Reads the File first, so the run itself needs nothing asynchronous.
    // file is null for what cannot be opened at all (a dropped folder, a
    // vanished file): the procedure's own failure to open it. reread gives
    // the File to compare with later (a handle's current one, or the same
    // File). Resolves to {status, message, file, now, unchanged, recheck}:
    // where a copy is made, now() tells what the save is beside what was
    // checked ("same", "changed", "gone" or "changedOrGone"), unchanged()
    // whether it still holds that, and recheck whether the row is to ask
    // for the save to be chosen again if the game ran since (where the
    // browser would not see it grow); with watched, a large save's pieces
    // are read for that before this resolves (else it is "changed"), unless
    // stopped() says, between two pieces, that the check is no longer
    // wanted.
    async function check(file, name, reread = () => file, watched = false, stopped = () => false) {
        let seen = null;
        try {
            if (file !== null)
                seen = await snapshot(file);
        } catch (error) {
            seen = null; // gone or unreadable since it was chosen
        }
        let patch = null;
        // Whether a byte the procedure read lies past the save's end.
        let short = false;
        const byteAt = (offset) => {
            if (seen.bytes !== null)
                return offset < seen.bytes.length ? seen.bytes[offset] : -1;
            const at = offset - firstByte;
            return at >= 0 && at < seen.two.length ? seen.two[at] : -1;
        };
        const { status, message } = await engine.run(name, {
            open: () => (seen === null ? -1 : 0),
            read: (offset) => {
                const byte = byteAt(offset);
                short = short || byte === -1;
                return byte;
            },
            write: (offset, value) => {
                patch = { offset, value };
                return value;
            },
            commit: () => 0,
            close: () => 0,
        }, false);
        if (status !== core.outcomes.fixed.status || patch === null)
            return { status, message, file: null, short, now: async () => "changed", unchanged: async () => false };
        // Never the chosen file's own type: a copy of trap.html must not
        // open as a page of this origin.
        const type = "application/octet-stream";
        let copy;
        if (seen.bytes !== null) {
            // The bytes are the copy's alone from here: the browser keeps
            // them, and the page compares against the copy.
            seen.bytes[patch.offset] = patch.value;
            copy = new File([seen.bytes], name, { type });
            seen.bytes = null;
        } else {
            const parts = [file.slice(0, patch.offset), new Uint8Array([patch.value]), file.slice(patch.offset + 1)];
            copy = new File(parts, name, { type });
            seen.pieces = [];
            try {
                if (!watched || (await digests(file, (digest) => !stopped() && seen.pieces.push(digest) > 0)) !== seen.size)
                    seen = null;
            } catch (error) {
                seen = null;
            }
        }
        const now = async () => {
            if (seen === null)
                return "changed";
            try {
                return await stateBeside(await reread(), seen, copy, patch);
            } catch (error) {
                return failedRead(error);
            }
        };
        const unchanged = async () => (await now()) === "same";
        return { status, message, file: copy, short, now, unchanged, recheck: inWebKit };
    }

    // The same for a handle's File, read again from the handle to compare.
    async function checkHandle(handle, watched = false, stopped = () => false) {
        let file = null;
        try {
            file = await handle.getFile();
        } catch (error) {
            // gone: the run reports that it cannot open it
        }
        return check(file, handle.name, () => handle.getFile(), watched, stopped);
    }

    return Object.freeze({ check, checkHandle });
}

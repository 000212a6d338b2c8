
// The in-place layer: a FileSystemFileHandle that the page may write is
// repaired where it is, once the player allowed it.
function inPlaceLayer(engine) {
    function isHandle(item) {
        return item !== null && typeof item === "object" && item.kind === "file" && typeof item.getFile === "function";
    }

    // Whether this browser can repair the handle in place.
    function canRepair(handle) {
        return engine.canSuspend && typeof handle.createWritable === "function";
    }

    // Handles of the origin private file system have no permission calls
    // in some browsers: they are always writable.
    async function writeGranted(handle) {
        try {
            return typeof handle.queryPermission !== "function"
                || (await handle.queryPermission({ mode: "readwrite" })) === "granted";
        } catch (error) {
            return false;
        }
    }

    // One question, and only where the answer is not known yet.
    async function askToWrite(handle) {
        if (await writeGranted(handle))
            return true;
        try {
            return typeof handle.requestPermission === "function"
                && (await handle.requestPermission({ mode: "readwrite" })) === "granted";
        } catch (error) {
            return false;
        }
    }

    // In place, on a handle the page may write. The writable is a copy of
    // the save that replaces it when it closes, so just before it closes
    // the save is read again: where another program changed it since the
    // procedure read it, or since the page's read-only check (asChecked()
    // false), the copy is abandoned and the run fails to write. Resolves to
    // {status, message, file: null, why}: why, for a run that failed to
    // write, the words' key that says why ("changedSince" or "notWritten").
    async function repair(handle, asChecked = async () => true) {
        let file = null;
        let writable = null;
        let why = "notWritten";
        const reads = new Map();
        const changed = () => {
            why = "changedSince";
            return -1;
        };
        const { status, message } = await engine.run(handle.name, {
            open: async () => {
                try {
                    file = await handle.getFile();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            read: async (offset) => {
                let byte = -1;
                try {
                    const got = new Uint8Array(await file.slice(offset, offset + 1).arrayBuffer());
                    byte = got.length === 1 ? got[0] : -1;
                } catch (error) {
                    byte = -1;
                }
                reads.set(offset, byte);
                return byte;
            },
            write: async (offset, value) => {
                // Only the repair path gets here: createWritable copies the
                // whole save. keepExistingData, or the copy starts empty.
                try {
                    writable = await handle.createWritable({ keepExistingData: true });
                    await writable.write({ type: "write", position: offset, data: new Uint8Array([value]) });
                    return value;
                } catch (error) {
                    return -1;
                }
            },
            commit: async () => {
                try {
                    const now = await handle.getFile();
                    if (now.size !== file.size || now.lastModified !== file.lastModified)
                        return changed();
                    const offsets = Array.from(reads.keys());
                    const from = Math.min(...offsets);
                    const got = new Uint8Array(await now.slice(from, Math.max(...offsets) + 1).arrayBuffer());
                    if (offsets.some((offset) => (offset - from < got.length ? got[offset - from] : -1) !== reads.get(offset)))
                        return changed();
                    if (!(await asChecked()))
                        return changed();
                    // The written copy replaces the save only when it closes.
                    const closing = writable;
                    writable = null;
                    await closing.close();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            close: async () => {
                // A writable still held is abandoned: the save was never
                // replaced, nothing is lost.
                if (writable !== null) {
                    const abandoned = writable;
                    writable = null;
                    try {
                        await abandoned.abort();
                    } catch (error) {
                        // nothing to undo
                    }
                }
                return 0;
            },
        }, true);
        return { status, message, file: null, why };
    }

    return Object.freeze({ isHandle, canRepair, writeGranted, askToWrite, repair });
}

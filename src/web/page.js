
"use strict";
// The page runs the console tool's own repair procedure, compiled to
// WebAssembly, once for each save. The module asks the page to open, read,
// write, commit and close the save, and to print the tool's message.
//
// A FileSystemFileHandle is repaired in place: the module drives the
// browser's asynchronous file calls itself, suspended on each through
// JavaScript Promise Integration, so a refused write is its own failure and
// never "fixed". A File is only read: where the repair applies, the result
// is a repaired copy, made of slices of the original and the one new byte.
var tovra = (function () {
    const moduleBase64 = "@MODULE@";

    // The tool reads the layout byte and the defect byte right after it,
    // and nothing else: a save of any size is checked by these two reads.
    const firstByte = 0x2266;
    const bytesRead = 2;

    let compiled = null;
    try {
        compiled = new WebAssembly.Module(Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0)));
    } catch (error) {
        compiled = null;
    }
    const canSuspend = typeof WebAssembly === "object"
        && typeof WebAssembly.Suspending === "function" && typeof WebAssembly.promising === "function";
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();

    function isHandle(item) {
        return item !== null && typeof item === "object" && item.kind === "file" && typeof item.getFile === "function";
    }

    function canRepairInPlace(handle) {
        return canSuspend && typeof handle.createWritable === "function";
    }

    function joined(pieces) {
        const all = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
        let at = 0;
        for (const piece of pieces) {
            all.set(piece, at);
            at += piece.length;
        }
        return all;
    }

    // One run of the procedure on the save called name.
    // io holds the five file calls; with suspend they return promises and
    // the module waits for each.
    async function runTool(name, io, suspend) {
        const encoded = encoder.encode(name);
        if (encoded.includes(0))
            throw new TypeError("a save's name cannot hold the character U+0000");
        const wrap = (call) => (suspend ? new WebAssembly.Suspending(call) : call);
        const printed = [];
        let memory = null;
        const instance = new WebAssembly.Instance(compiled, {
            page: {
                open: wrap(io.open),
                read: wrap(io.read),
                write: wrap(io.write),
                commit: wrap(io.commit),
                close: wrap(io.close),
                print: (at, length) => printed.push(new Uint8Array(memory.buffer, at, length).slice()),
            },
        });
        const exports = instance.exports;
        memory = exports.memory;
        if (encoded.length >= exports.capacity())
            throw new RangeError("a save's name cannot be longer than " + (exports.capacity() - 1) + " bytes");
        const buffer = new Uint8Array(memory.buffer, exports.name(), encoded.length + 1);
        buffer.set(encoded);
        buffer[encoded.length] = 0;
        const status = suspend ? await WebAssembly.promising(exports.run)() : exports.run();
        const message = decoder.decode(joined(printed));
        return { status, message };
    }

    // A File (or the File of a handle that cannot be written here): read
    // the two bytes first, so the run itself needs nothing asynchronous.
    // null for what cannot be opened at all (a dropped folder, a vanished
    // file): the procedure's own failure to open it.
    async function repairCopy(file, name) {
        let twoBytes = null;
        try {
            if (file !== null)
                twoBytes = new Uint8Array(await file.slice(firstByte, firstByte + bytesRead).arrayBuffer());
        } catch (error) {
            twoBytes = null; // gone or unreadable since it was chosen
        }
        let patch = null;
        const { status, message } = await runTool(name, {
            open: () => (twoBytes === null ? -1 : 0),
            read: (offset) => {
                const at = offset - firstByte;
                return at >= 0 && at < twoBytes.length ? twoBytes[at] : -1;
            },
            write: (offset, value) => {
                patch = { offset, value };
                return value;
            },
            commit: () => 0,
            close: () => 0,
        }, false);
        let copy = null;
        if (status === 0 && patch !== null) {
            const parts = [file.slice(0, patch.offset), new Uint8Array([patch.value]), file.slice(patch.offset + 1)];
            copy = new File(parts, name, { type: file.type || "application/octet-stream" });
        }
        return { status, message, file: copy };
    }

    // Handles of the origin private file system have no permission calls
    // in some browsers: they are always writable.
    async function writeGranted(handle) {
        return typeof handle.queryPermission !== "function"
            || (await handle.queryPermission({ mode: "readwrite" })) === "granted";
    }

    async function writePermission(handle) {
        return (await writeGranted(handle)) || (await handle.requestPermission({ mode: "readwrite" })) === "granted";
    }

    async function repairInPlace(handle) {
        let file = null;
        let writable = null;
        const { status, message } = await runTool(handle.name, {
            open: async () => {
                try {
                    if (!(await writePermission(handle)))
                        return -1;
                    file = await handle.getFile();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            read: async (offset) => {
                try {
                    const got = new Uint8Array(await file.slice(offset, offset + 1).arrayBuffer());
                    return got.length === 1 ? got[0] : -1;
                } catch (error) {
                    return -1;
                }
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
                // The written copy replaces the save only when it closes.
                const closing = writable;
                writable = null;
                try {
                    await closing.close();
                    return 0;
                } catch (error) {
                    return -1;
                }
            },
            close: async () => {
                if (writable !== null) {
                    const abandoned = writable;
                    writable = null;
                    try {
                        await abandoned.abort();
                    } catch (error) {
                        // The save was never replaced: nothing is lost.
                    }
                }
                return 0;
            },
        }, true);
        return { status, message, file: null };
    }

    // Resolves to {status, message, file}: the tool's exit status and
    // message for the save, and for a File that needed the repair the
    // repaired copy (else null). A handle is repaired in place where the
    // browser can write it from here, else like its File.
    async function repair(item) {
        if (compiled === null)
            throw new Error("this browser cannot run the repair: it has no WebAssembly");
        if (isHandle(item)) {
            if (canRepairInPlace(item))
                return repairInPlace(item);
            let file = null;
            try {
                file = await item.getFile();
            } catch (error) {
                // gone: the run reports that it cannot open it
            }
            return repairCopy(file, item.name);
        }
        if (item instanceof File)
            return repairCopy(item, item.name);
        throw new TypeError("tovra.repair takes a File or a FileSystemFileHandle");
    }

    // ---- The page ----

    const $ = (id) => document.getElementById(id);

    function cell(row, label, text) {
        const td = row.insertCell();
        td.dataset.label = label;
        td.textContent = text;
        return td;
    }

    // The message as the console shows it, without its blank lines.
    function shown(message) {
        return message.replace(/^\n+|\n+$/g, "");
    }

    // Checks the saves one after another, a row each, in the order given.
    // Each entry is a File, a handle, or {name, unopenable} for a folder.
    async function checkAll(entries) {
        $("results").hidden = false;
        const rows = $("rows");
        let repaired = 0;
        for (const entry of entries) {
            const row = rows.insertRow();
            const name = entry.name;
            cell(row, "Save", name).className = "name";
            const messageCell = cell(row, "Message", "Checking…");
            const statusCell = cell(row, "Status", "");
            statusCell.className = "status";
            const fate = cell(row, "What became of it", "");
            let result;
            try {
                result = entry.unopenable ? await repairCopy(null, name) : await repair(entry);
            } catch (error) {
                messageCell.textContent = String(error.message || error);
                fate.textContent = "Left alone.";
                continue;
            }
            messageCell.textContent = shown(result.message);
            statusCell.textContent = String(result.status);
            row.className = result.status === 0 || result.status === 4 ? "good" : "bad";
            if (result.status === 0) {
                ++repaired;
                if (result.file === null) {
                    fate.textContent = "Repaired in place.";
                } else {
                    const link = document.createElement("a");
                    link.href = URL.createObjectURL(result.file);
                    link.download = name;
                    link.textContent = "Download the repaired copy";
                    fate.append(link, " and put it in place of the old save (same name).");
                }
            } else {
                fate.textContent = result.status === 6 ? "Left alone: it could not be written." : "Left alone.";
            }
        }
        const count = entries.length;
        $("announce").textContent = count + (count === 1 ? " save checked, " : " saves checked, ")
            + repaired + " repaired. The results are in the table.";
    }

    // Handles the browser will not yet let the page write ask first, from
    // a click of the player's own: the browser grants nothing without one.
    async function checkInPlace(entries) {
        const asking = [];
        for (const entry of entries) {
            if (isHandle(entry)) {
                try {
                    if (!(await writeGranted(entry)))
                        asking.push(entry);
                } catch (error) {
                    asking.push(entry);
                }
            }
        }
        if (asking.length === 0)
            return checkAll(entries);
        const allow = $("allow");
        const button = $("allow-button");
        button.textContent = asking.length === 1 ? "Allow editing this save and repair it"
            : "Allow editing these " + asking.length + " saves and repair them";
        allow.hidden = false;
        button.focus();
        button.onclick = async () => {
            allow.hidden = true;
            button.onclick = null;
            for (const handle of asking) {
                try {
                    await handle.requestPermission({ mode: "readwrite" });
                } catch (error) {
                    // Refused: the run reports that it could not open the save.
                }
            }
            checkAll(entries);
        };
    }

    function startPage() {
        if (compiled === null) {
            $("unsupported").hidden = false;
            $("files").disabled = true;
            return;
        }
        const input = $("files");
        input.addEventListener("change", () => {
            const files = Array.from(input.files);
            input.value = ""; // so that choosing the same saves again runs again
            checkAll(files);
        });

        const pickerWrites = canSuspend && typeof window.showOpenFilePicker === "function"
            && typeof FileSystemFileHandle === "function" && typeof FileSystemFileHandle.prototype.createWritable === "function";
        if (pickerWrites) {
            $("in-place").hidden = false;
            $("how-in-place").hidden = false;
            $("in-place").addEventListener("click", async () => {
                let handles;
                try {
                    handles = await window.showOpenFilePicker({ multiple: true });
                } catch (error) {
                    return; // the player closed the picker
                }
                checkInPlace(handles);
            });
        }

        // Drop anywhere. The items are gone once the event is over, so each
        // one's handle (or File) is asked for at once.
        let depth = 0;
        const hasFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files");
        document.addEventListener("dragenter", (event) => {
            if (hasFiles(event) && depth++ === 0)
                document.body.classList.add("dragging");
        });
        document.addEventListener("dragleave", (event) => {
            if (hasFiles(event) && --depth === 0)
                document.body.classList.remove("dragging");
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
            document.body.classList.remove("dragging");
            const items = Array.from(event.dataTransfer.items).filter((item) => item.kind === "file");
            const taken = items.map((item) => ({
                file: item.getAsFile(),
                handle: pickerWrites && typeof item.getAsFileSystemHandle === "function" ? item.getAsFileSystemHandle() : null,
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
            checkInPlace(entries);
        });
    }

    startPage();
    return Object.freeze({ repair });
})();

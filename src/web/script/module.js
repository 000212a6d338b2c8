
// The repair procedure's module, compiled once from base64, and one run of
// it. cannotRun says why the repair cannot run here, as the id of the
// page's line that says so: "" where it can, "wasm-missing" without
// WebAssembly, "wasm-forbidden" where the site's policy refuses to compile
// any module (an empty one compiles wherever WebAssembly is allowed),
// "wasm-too-old" where only this module is refused. canSuspend says
// whether the module can wait for the browser's asynchronous file calls.
function moduleOf(base64) {
    let compiled = null;
    let cannotRun = "";
    if (typeof WebAssembly !== "object") {
        cannotRun = "wasm-missing";
    } else {
        try {
            new WebAssembly.Module(Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0));
            try {
                compiled = new WebAssembly.Module(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
            } catch (error) {
                cannotRun = "wasm-too-old";
            }
        } catch (error) {
            cannotRun = "wasm-forbidden";
        }
    }
    const canSuspend = typeof WebAssembly === "object"
        && typeof WebAssembly.Suspending === "function" && typeof WebAssembly.promising === "function";
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();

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
    async function run(name, io, suspend) {
        const encoded = encoder.encode(name);
        if (encoded.includes(0))
            throw Object.assign(new TypeError("a save's name cannot hold the character U+0000"), { reason: "nameNotUsable" });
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
            throw Object.assign(new RangeError("a save's name cannot be longer than " + (exports.capacity() - 1) + " bytes"),
                { reason: "nameTooLong", max: exports.capacity() - 1 });
        const buffer = new Uint8Array(memory.buffer, exports.name(), encoded.length + 1);
        buffer.set(encoded);
        buffer[encoded.length] = 0;
        const status = suspend ? await WebAssembly.promising(exports.run)() : exports.run();
        const message = decoder.decode(joined(printed));
        return { status, message };
    }

    return Object.freeze({ cannotRun, canSuspend, run });
}

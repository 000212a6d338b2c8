// Saves for the browser tests, and what the console tool itself says and
// leaves on them: the reference the page must match.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

export const layout = 0x2266;
export const defect = 0x2267;

// A save of length bytes, none of them zero, so a byte written in the
// wrong place or a copy shifted by one shows; a and b at the two offsets.
export function save(length, a, b) {
    const bytes = Buffer.alloc(length);
    for (let i = 0; i < length; ++i)
        bytes[i] = 1 + (i * 7) % 251;
    if (a !== undefined && length > layout)
        bytes[layout] = a;
    if (b !== undefined && length > defect)
        bytes[defect] = b;
    return bytes;
}

// What the console tool says and leaves on the same bytes under the same name.
export function runTool(tool, name, bytes) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-tool-"));
    try {
        fs.writeFileSync(path.join(dir, name), bytes);
        // Named with its folder, as a save whose name begins with '-' must be.
        const run = spawnSync(path.resolve(tool), [`./${name}`], { cwd: dir });
        assert.equal(run.error, undefined, `${tool} runs`);
        return { status: run.status, message: run.stdout.toString("utf8"), after: fs.readFileSync(path.join(dir, name)) };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

// The page's results show each message without its blank lines.
export const shown = (message) => message.replace(/^\n+|\n+$/g, "");

// A name that looks like HTML: shown as text, it runs nothing.
export const htmlName = "<img src=x onerror=alert(1)>.sav";

// A save of each outcome, and of each kind of name, that the page must
// handle as the tool does: bugged, healthy, cut short at each offset, a
// wrong value at either, and names in other scripts, that look like HTML
// or an option, or end in .html. Made anew for each suite, which adds the
// tool's outcomes to them.
export const outcomeCases = () => [
    { name: "SAVE1.DAT", bytes: save(9000, 2, 0) },
    { name: "healthy.sav", bytes: save(9000, 2, 4) },
    { name: "last-byte.sav", bytes: save(defect + 1, 2, 0) },
    { name: "ends-at-layout.sav", bytes: save(defect, 2) },
    { name: "before-layout.sav", bytes: save(layout, 2) },
    { name: "tiny.sav", bytes: save(100) },
    { name: "empty.sav", bytes: Buffer.alloc(0) },
    ...[10, 13, 26, 255].map((value) => ({ name: `layout-${value}.sav`, bytes: save(9000, value, 0) })),
    ...[10, 13, 26, 255].map((value) => ({ name: `defect-${value}.sav`, bytes: save(9000, 2, value) })),
    { name: "both-wrong.sav", bytes: save(9000, 13, 0) },
    { name: "Łódź Straße ünd café.sav", bytes: save(9000, 2, 0) },
    { name: htmlName, bytes: save(9000, 2, 0) },
    { name: "-1.sav", bytes: save(9000, 2, 0) }, // a chosen file, never an option
    { name: "trap.html", bytes: save(9000, 2, 0) }, // its copy must not open as a page
];

// Writes value at offset of file, in place.
export function writeAt(file, offset, value) {
    const fd = fs.openSync(file, "r+");
    try {
        fs.writeSync(fd, Buffer.from([value]), 0, 1, offset);
    } finally {
        fs.closeSync(fd);
    }
}

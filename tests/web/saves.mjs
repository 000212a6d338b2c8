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

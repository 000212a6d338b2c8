// The page in a real headless browser (Debian's chromium or firefox-esr),
// against the console tool on the same bytes: every case's status, message
// and resulting bytes must be the tool's own.
//
//   node browser_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { launch, missing, waitForDownload, waitForRows } from "./browsers.mjs";
import { defect, layout, runTool as runToolOf, save, shown } from "./saves.mjs";

const { values: args } = parseArgs({
    options: {
        browser: { type: "string" },
        page: { type: "string" },
        tool: { type: "string" },
        out: { type: "string" },
    },
});

function skip(reason) {
    if (process.env.CI !== undefined) {
        console.error(`FAILED (CI is set, so nothing may be skipped): ${reason}`);
        process.exit(1);
    }
    console.log(`SKIPPED: ${reason}`);
    process.exit(77);
}

if (!fs.existsSync(args.page))
    skip(`${args.page} was not built (it needs clang and lld)`);
const reason = await missing(args.browser);
if (reason)
    skip(reason);

// ---- The cases ----

const htmlName = "<img src=x onerror=alert(1)>.sav";
const cases = [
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
];

const runTool = (name, bytes) => runToolOf(args.tool, name, bytes);

for (const each of cases) {
    each.tool = runTool(each.name, each.bytes);
    each.fixed = each.tool.status === 0;
    if (each.fixed)
        each.second = runTool(each.name, each.tool.after);
}
assert.ok(cases.filter((each) => each.fixed).length >= 3, "the table has repairs to check");

// ---- The browser and a server of the page ----

const outDir = path.resolve(args.out);
const work = fs.mkdtempSync(path.join(os.tmpdir(), `tovra-${args.browser}-`));
const downloads = path.join(work, "downloads");
const inputDir = path.join(work, "input");
fs.mkdirSync(downloads);
fs.mkdirSync(inputDir);
for (const each of cases)
    fs.writeFileSync(path.join(inputDir, each.name), each.bytes);

const pageBytes = fs.readFileSync(args.page);
const served = [];
// The page at /, and a helper page without its Content-Security-Policy at
// /lock.html, whose worker holds a save of the same origin's private file
// system locked, so that the page's write to it really fails.
const server = http.createServer((request, response) => {
    served.push(request.url);
    if (request.url === "/lock.html") {
        response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
        response.end("<!DOCTYPE html><title>lock</title><link rel=icon href=\"data:,\">");
    } else if (request.url === "/") {
        response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
        response.end(pageBytes);
    } else {
        response.writeHead(404);
        response.end();
    }
});

let browser;
let origin;

before(async () => {
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await launch(args.browser, downloads);
});

after(async () => {
    if (browser)
        await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
});

// data: and blob: URLs come out of the page itself (its icon, the repaired
// copies), so they reach no network; Firefox reports them as requests.
const fromThePage = (url) => url.startsWith("data:") || url.startsWith("blob:");

// Helpers for the scripts the tests run in a page: bytes to and from
// base64, and saves of the origin private file system holding given
// bytes. They keep the browser's own calls, which a test may wrap to watch.
function installHelpers() {
    const arrayBuffer = Blob.prototype.arrayBuffer;
    const createWritable = globalThis.FileSystemFileHandle?.prototype.createWritable;
    const bytes = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    globalThis.testing = {
        bytes,
        base64: async (blob) => btoa(String.fromCharCode(...new Uint8Array(await arrayBuffer.call(blob)))),
        async save(name, base64) {
            const handle = await (await navigator.storage.getDirectory()).getFileHandle(name, { create: true });
            const writable = await createWritable.call(handle);
            await writable.write(bytes(base64));
            await writable.close();
            return handle;
        },
        remove: async (name) => (await navigator.storage.getDirectory()).removeEntry(name),
    };
}

// Opens the page at url and records every request it makes; any request
// but the page itself is refused and reported.
async function openPage(url, beforeScripts = null) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(installHelpers);
    if (beforeScripts !== null)
        await page.evaluateOnNewDocument(beforeScripts);
    const requests = [];
    const problems = [];
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        requests.push(request.url());
        if (request.url() === url || fromThePage(request.url()))
            request.continue();
        else
            request.abort();
    });
    page.on("dialog", async (dialog) => {
        problems.push(`a dialog opened: ${dialog.message()}`);
        await dialog.dismiss();
    });
    page.on("pageerror", (error) => problems.push(`script error: ${error.message}`));
    await page.goto(url, { waitUntil: "load" });
    return { page, requests, problems };
}

// Nothing went wrong in the page and it asked for nothing but itself.
// (Firefox reports no request for a file:// page at all.)
function checkQuiet(opened, url) {
    assert.deepEqual(opened.problems, []);
    const network = opened.requests.filter((request) => !fromThePage(request));
    assert.deepEqual(network.filter((request) => request !== url), [], "requests other than the page");
    if (url.startsWith("http"))
        assert.deepEqual(network, [url]);
}

// tovra.repair on a File of these bytes: {status, message, file} with the
// file's bytes as base64 (or null).
async function repairFile(page, name, bytes) {
    return page.evaluate(async (name, base64) => {
        const result = await tovra.repair(new File([testing.bytes(base64)], name));
        let file = null;
        if (result.file !== null)
            file = { name: result.file.name, base64: await testing.base64(result.file) };
        return { status: result.status, message: result.message, file };
    }, name, bytes.toString("base64"));
}

async function checkRepairOfFiles(page) {
    for (const each of cases) {
        const got = await repairFile(page, each.name, each.bytes);
        assert.equal(got.status, each.tool.status, each.name);
        assert.equal(got.message, each.tool.message, each.name);
        if (!each.fixed) {
            assert.equal(got.file, null, `${each.name}: no copy where nothing was repaired`);
            continue;
        }
        assert.equal(got.file.name, each.name);
        assert.ok(Buffer.from(got.file.base64, "base64").equals(each.tool.after), `${each.name}: the copy's bytes`);
        const second = await repairFile(page, each.name, Buffer.from(got.file.base64, "base64"));
        assert.deepEqual([second.status, second.message, second.file], [each.second.status, each.second.message, null]);
    }
}

// Chooses every case's file in the page's own file input, checks each
// row against the tool and downloads each repaired copy.
async function checkFileInput(page) {
    const input = await page.$("#files");
    await input.uploadFile(...cases.map((each) => path.join(inputDir, each.name)));
    await waitForRows(page, cases.length);
    const rows = await page.$$eval("#rows tr", (trs) => trs.map((tr) => ({
        cells: Array.from(tr.cells, (td) => (td.querySelector("samp") ?? td).textContent),
        download: tr.querySelector("a[download]")?.getAttribute("download") ?? null,
    })));
    for (const [index, each] of cases.entries()) {
        const row = rows[index];
        assert.equal(row.cells[0], each.name, "the name, as text");
        assert.equal(row.cells[1], shown(each.tool.message), each.name);
        assert.equal(row.cells[2], String(each.tool.status), each.name);
        assert.equal(row.download, each.fixed ? each.name : null, each.name);
        assert.match(row.cells[3], each.fixed ? /Download the repaired copy/ : /^Left alone/, each.name);
    }
    const links = await page.$$("#rows a[download]");
    const fixed = cases.filter((each) => each.fixed);
    assert.equal(links.length, fixed.length);
    for (const [index, each] of fixed.entries()) {
        await links[index].click();
        // The link offers the save's own name; the browser itself puts the
        // characters that Windows forbids in names as '_'.
        const onDisk = each.name.replace(/[<>:"\\|?*]/g, "_");
        const got = await waitForDownload(downloads, onDisk);
        assert.ok(got.equals(each.tool.after), `${each.name}: the downloaded copy's bytes`);
        fs.rmSync(path.join(downloads, onDisk));
    }
    // The name that looks like HTML stayed text: no element, no script ran.
    assert.equal(await page.$$eval("#rows img", (images) => images.length), 0);
}

describe(`the page in ${args.browser}`, { timeout: 180000 }, () => {
    it("over http: tovra.repair of a File, the file input, the downloads, and no other request", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        await checkRepairOfFiles(opened.page);
        await checkFileInput(opened.page);
        fs.mkdirSync(outDir, { recursive: true });
        await opened.page.screenshot({ path: path.join(outDir, `screenshot-${args.browser}.png`), fullPage: true });
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("from file://: the same, with no request but the page", async () => {
        const url = pathToFileURL(path.resolve(args.page)).href;
        const opened = await openPage(url);
        await checkRepairOfFiles(opened.page);
        await checkFileInput(opened.page);
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("in place, on handles of the origin private file system", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        for (const each of cases) {
            const got = await opened.page.evaluate(async (name, base64) => {
                const handle = await testing.save(name, base64);
                const readBack = async () => testing.base64(await handle.getFile());
                const first = await tovra.repair(handle);
                const afterFirst = await readBack();
                const second = await tovra.repair(handle);
                const afterSecond = await readBack();
                await testing.remove(name);
                return { first, afterFirst, second, afterSecond };
            }, each.name, each.bytes.toString("base64"));
            assert.deepEqual([got.first.status, got.first.message, got.first.file], [each.tool.status, each.tool.message, null], each.name);
            assert.ok(Buffer.from(got.afterFirst, "base64").equals(each.tool.after), `${each.name}: the bytes in place`);
            const expected = each.fixed ? each.second : each.tool;
            assert.deepEqual([got.second.status, got.second.message], [expected.status, expected.message], `${each.name}, again`);
            assert.ok(Buffer.from(got.afterSecond, "base64").equals(each.tool.after), `${each.name}: again, the bytes`);
        }
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("without Promise Integration: Files as before, a handle repaired as a copy", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url, () => {
            delete WebAssembly.Suspending;
            delete WebAssembly.promising;
        });
        await checkRepairOfFiles(opened.page);
        const [each] = cases;
        const got = await opened.page.evaluate(async (name, base64) => {
            const handle = await testing.save(name, base64);
            const result = await tovra.repair(handle);
            const copy = await testing.base64(result.file); // slices of the save: read before it goes
            const kept = await testing.base64(await handle.getFile());
            await testing.remove(name);
            return { status: result.status, message: result.message, copy, kept };
        }, each.name, each.bytes.toString("base64"));
        assert.deepEqual([got.status, got.message], [each.tool.status, each.tool.message]);
        assert.ok(Buffer.from(got.copy, "base64").equals(each.tool.after), "the copy is repaired");
        assert.ok(Buffer.from(got.kept, "base64").equals(each.bytes), "the save itself is not written");
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("reads only the two bytes, and opens a save for writing only to repair it", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        for (const each of cases) {
            const got = await opened.page.evaluate(async (name, base64) => {
                const handle = await testing.save(name, base64);
                // Watch every read of file contents and every writable made.
                const reads = [];
                const writables = [];
                const arrayBuffer = Blob.prototype.arrayBuffer;
                const createWritable = FileSystemFileHandle.prototype.createWritable;
                Blob.prototype.arrayBuffer = function () {
                    reads.push(this.size);
                    return arrayBuffer.call(this);
                };
                FileSystemFileHandle.prototype.createWritable = function (options) {
                    writables.push(options);
                    return createWritable.call(this, options);
                };
                try {
                    await tovra.repair(new File([testing.bytes(base64)], name));
                    const copyReads = reads.splice(0);
                    await tovra.repair(handle);
                    return { copyReads, handleReads: reads, writables };
                } finally {
                    Blob.prototype.arrayBuffer = arrayBuffer;
                    FileSystemFileHandle.prototype.createWritable = createWritable;
                    await testing.remove(name);
                }
            }, each.name, each.bytes.toString("base64"));
            // The File: one read of the two bytes (fewer where it is shorter).
            // The handle: one byte a read, the second only after a good first.
            const size = (offset) => Math.max(0, Math.min(1, each.bytes.length - offset));
            assert.deepEqual(got.copyReads, [size(layout) + size(defect)], each.name);
            const secondRead = each.bytes.length > layout && each.bytes[layout] === 2;
            assert.deepEqual(got.handleReads, secondRead ? [size(layout), size(defect)] : [size(layout)], each.name);
            assert.deepEqual(got.writables, each.fixed ? [{ keepExistingData: true }] : [], each.name);
        }
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("in place, a write that fails (the save locked by a worker) is a failure and changes nothing", async () => {
        const name = "SAVE1.DAT";
        const bytes = save(9000, 2, 0);
        const lock = await browser.newPage();
        await lock.evaluateOnNewDocument(installHelpers);
        await lock.goto(`${origin}/lock.html`);
        await lock.evaluate(async (name, base64) => {
            await testing.save(name, base64);
            const source = `onmessage = async (event) => {
                if (event.data === "lock") {
                    const root = await navigator.storage.getDirectory();
                    self.held = await (await root.getFileHandle(${JSON.stringify(name)})).createSyncAccessHandle();
                } else {
                    self.held.close();
                }
                postMessage("done");
            };`;
            window.locker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
            window.tell = (what) => new Promise((resolve) => {
                window.locker.onmessage = resolve;
                window.locker.postMessage(what);
            });
            await window.tell("lock");
        }, name, bytes.toString("base64"));

        const url = `${origin}/`;
        const opened = await openPage(url);
        const repairNow = () => opened.page.evaluate(async (name) => {
            const handle = await (await navigator.storage.getDirectory()).getFileHandle(name);
            const result = await tovra.repair(handle);
            return { status: result.status, message: result.message, base64: await testing.base64(await handle.getFile()) };
        }, name);
        const locked = await repairNow();
        assert.equal(locked.status, 6);
        assert.equal(locked.message, `\nCouldn't write to '${name}'\n`);
        assert.ok(Buffer.from(locked.base64, "base64").equals(bytes), "the locked save is unchanged");

        // Once the lock is gone, the same save repairs as the tool would.
        await lock.evaluate(() => window.tell("unlock"));
        const tool = runTool(name, bytes);
        const unlocked = await repairNow();
        assert.deepEqual([unlocked.status, unlocked.message], [tool.status, tool.message]);
        assert.ok(Buffer.from(unlocked.base64, "base64").equals(tool.after));
        checkQuiet(opened, url);
        await lock.close();
        await opened.page.close();
        assert.deepEqual(served.filter((request) => request !== "/" && request !== "/lock.html"), []);
    });

    it("takes saves dropped on the page, and refuses what is not a save", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        const dropped = cases.filter((each) => ["SAVE1.DAT", "healthy.sav", htmlName].includes(each.name));
        await opened.page.evaluate((files) => {
            const transfer = new DataTransfer();
            for (const { name, base64 } of files)
                transfer.items.add(new File([testing.bytes(base64)], name));
            document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }, dropped.map((each) => ({ name: each.name, base64: each.bytes.toString("base64") })));
        await waitForRows(opened.page, dropped.length);
        const rows = await opened.page.$$eval("#rows tr", (trs) => trs.map((tr) => Array.from(tr.cells, (td) => (td.querySelector("samp") ?? td).textContent)));
        assert.deepEqual(rows.map((row) => row.slice(0, 3)),
            dropped.map((each) => [each.name, shown(each.tool.message), String(each.tool.status)]));
        const refusals = await opened.page.evaluate(async () => {
            const refused = async (item) => tovra.repair(item).then(() => "resolved", (error) => error.name);
            return [await refused(42), await refused(null), await refused(new Blob([])),
                await refused(new File([], "a\u0000b")), await refused(new File([], "x".repeat(2000)))];
        });
        assert.deepEqual(refusals, ["TypeError", "TypeError", "TypeError", "TypeError", "RangeError"]);
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("reads well at 360 pixels and at 200% zoom, and the keyboard reaches the controls", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        const input = await opened.page.$("#files");
        const longName = `${"long".repeat(60)}.sav`; // one word of 244 letters
        fs.copyFileSync(path.join(inputDir, cases[0].name), path.join(work, longName));
        await input.uploadFile(path.join(inputDir, cases[0].name), path.join(inputDir, htmlName), path.join(work, longName));
        await waitForRows(opened.page, 3);
        // 1280 pixels at 200% zoom lay out as 640.
        for (const width of [360, 640]) {
            await opened.page.setViewport({ width, height: 800 });
            const overflow = await opened.page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
            assert.equal(overflow, 0, `no sideways scrolling at ${width} pixels`);
        }
        const summary = await opened.page.$eval("#announce", (live) => [live.getAttribute("aria-live"), live.textContent]);
        assert.deepEqual(summary, ["polite", "3 saves checked, 3 repaired. The results are in the table."]);
        // Light and dark follow the system (the style applied: its CSP hash holds).
        // Firefox over WebDriver BiDi cannot switch the scheme: it shows the light one.
        const background = () => opened.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        if (args.browser === "chromium") {
            await opened.page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
            assert.equal(await background(), "rgb(21, 23, 24)");
            await opened.page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
        }
        assert.equal(await background(), "rgb(253, 253, 251)");
        // The picker exists in Chromium only; elsewhere no button promises it.
        const inPlaceShown = await opened.page.$eval("#in-place", (button) => !button.hidden);
        assert.equal(inPlaceShown, args.browser === "chromium");
        const labelled = await opened.page.$eval("#files", (field) => field.labels.length);
        assert.equal(labelled, 1);
        const focused = [];
        for (const press of [1, 2]) {
            await opened.page.keyboard.press("Tab");
            focused.push(await opened.page.evaluate(() => document.activeElement.id));
        }
        assert.deepEqual(focused, ["language", "files"], "Tab reaches the language menu, then the file input");
        checkQuiet(opened, url);
        await opened.page.close();
    });
});

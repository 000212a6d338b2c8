// The page in a real headless browser (Debian's chromium or firefox-esr),
// against the console tool on the same bytes: every case's status, message
// and resulting bytes must be the tool's own.
//
//   node browser_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead. A case that
// needs what this browser lacks is skipped with the reason (see features),
// and fails in CI only where the browser's version should have it.
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { defect, layout, runTool as runToolOf, save, shown } from "./saves.mjs";
import { chromiumSandbox, driverFeatures, fromThePage, lacks as lacksIn, launch, scratchFolders, suiteArgs, waitForDownload, waitForRows, waitInPage } from "./browsers.mjs";
import { installHelpers, openPage as openPageIn, rowsOf, servePage, stubPicker } from "./pages.mjs";

const args = await suiteArgs();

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
    { name: "trap.html", bytes: save(9000, 2, 0) }, // its copy must not open as a page
];

// Writes value at offset of file, in place.
function writeAt(file, offset, value) {
    const fd = fs.openSync(file, "r+");
    try {
        fs.writeSync(fd, Buffer.from([value]), 0, 1, offset);
    } finally {
        fs.closeSync(fd);
    }
}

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
const { work, downloads, inputDir } = scratchFolders(`tovra-${args.browser}-`, cases);

const pageBytes = fs.readFileSync(args.page);
// The page at /, and a helper page without its Content-Security-Policy at
// /lock.html, whose worker holds a save of the same origin's private file
// system locked, so that the page's write to it really fails. Under
// /host-policy/ the page comes with a host's Content-Security-Policy header.
const hostPolicies = {
    "/host-policy/self": "default-src 'self'", // no inline script at all
    "/host-policy/no-wasm": "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'",
};
const routes = {
    "/lock.html": { body: "<!DOCTYPE html><title>lock</title><link rel=icon href=\"data:,\">" },
    ...Object.fromEntries(Object.entries(hostPolicies)
        .map(([url, policy]) => [url, { headers: { "content-security-policy": policy }, body: pageBytes }])),
};
let server;

let browser;
let origin;
let version = "";

before(async () => {
    server = await servePage(pageBytes, routes);
    origin = server.origin;
    browser = await launch(args.browser, downloads);
    version = (await browser.version()).replace(/^[^/]*\//, "");
    console.log(`# ${args.browser} ${version}${args.browser === "chromium" ? `, ${chromiumSandbox().said}` : ""}`);
});

// What some cases need of the browser (see driverFeatures).
const features = {
    ...driverFeatures,
    inPlace: {
        what: "repair in place (WebAssembly JavaScript Promise Integration and createWritable on origin-private files)",
        since: { chromium: 137, firefox: 153 },
    },
    lock: { what: "a sync access handle that keeps writables off the save", since: { chromium: 150, firefox: 153 } },
    countedReads: { what: "reads of a handle's File through Blob.prototype.arrayBuffer", since: { chromium: 150, firefox: 153 } },
    noScript: { what: "JavaScript turned off by the driver", since: { chromium: 150 } },
};

const lacks = (t, feature, detail = "") => lacksIn(t, { name: args.browser, version }, feature, detail);

const canRepairInPlace = (page) => page.evaluate(() => typeof WebAssembly.Suspending === "function"
    && typeof WebAssembly.promising === "function" && typeof FileSystemFileHandle?.prototype.createWritable === "function");

after(async () => {
    if (browser)
        await browser.close();
    server?.close();
    fs.rmSync(work, { recursive: true, force: true });
});

// Opens the page at url in the browser (see pages.mjs).
const openPage = (url, before = null) => openPageIn(browser, url, before);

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
// file's name, type and bytes as base64 (or null). A name ending in .html
// is given that type, as a browser gives it to a chosen file.
async function repairFile(page, name, bytes) {
    return page.evaluate(async (name, base64) => {
        const type = name.endsWith(".html") ? "text/html" : "";
        const result = await tovra.repair(new File([testing.bytes(base64)], name, { type }));
        let file = null;
        if (result.file !== null)
            file = { name: result.file.name, type: result.file.type, base64: await testing.base64(result.file) };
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
        assert.equal(got.file.type, "application/octet-stream", `${each.name}: a copy is never opened as a page`);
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
    const rows = await rowsOf(page);
    for (const [index, each] of cases.entries()) {
        const row = rows[index];
        assert.equal(row.cells[0], each.name, "the name, as text");
        assert.equal(row.cells[1], shown(each.tool.message), each.name);
        assert.equal(row.cells[2], String(each.tool.status), each.name);
        assert.equal(row.download, each.fixed, each.name);
        assert.match(row.cells[3], each.fixed ? /Download the repaired copy/ : /left alone\.$/, each.name);
    }
    // Announced: the copies as copies, nothing said to be repaired.
    const count = (status) => cases.filter((each) => each.tool.status === status).length;
    const leftAlone = cases.length - count(0) - count(4);
    assert.equal(await page.$eval("#announce", (live) => live.textContent), `${cases.length} saves checked: ${count(0)} repaired copies ready to download, `
        + `${count(4)} without the bug, and ${leftAlone} left alone. The results are in the table.`);
    const links = await page.$$("#rows button.download");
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

// Cleared, the results offer nothing, no copy's URL stays alive, and the
// focus is back on the file input.
async function checkClear(page) {
    await page.click("#clear");
    const cleared = await page.evaluate(() => [document.querySelectorAll("#rows tbody tr").length,
        document.getElementById("results").hidden, testing.liveURLs(), document.activeElement.id]);
    assert.deepEqual(cleared, [0, true, 0, "files"]);
}

describe(`the page in ${args.browser}`, { timeout: 180000 }, () => {
    it("over http: tovra.repair of a File, the file input, the downloads, and no other request", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        await checkRepairOfFiles(opened.page);
        await checkFileInput(opened.page);
        fs.mkdirSync(outDir, { recursive: true });
        await opened.page.screenshot({ path: path.join(outDir, `screenshot-${args.browser}.png`), fullPage: true });
        await checkClear(opened.page);
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("from file://: the same, with no request but the page", async () => {
        const url = pathToFileURL(path.resolve(args.page)).href;
        const opened = await openPage(url);
        await checkRepairOfFiles(opened.page);
        await checkFileInput(opened.page);
        await checkClear(opened.page);
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("in place, on handles of the origin private file system", async (t) => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        if (!(await canRepairInPlace(opened.page)))
            return lacks(t, features.inPlace);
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
            const copy = await testing.base64(result.file);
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

    it("reads a File whole and a handle's two bytes, and opens a save for writing only to repair it", async (t) => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        if (!(await canRepairInPlace(opened.page)))
            return lacks(t, features.inPlace);
        const counted = await opened.page.evaluate(async () => {
            const handle = await testing.save("counted.sav", "AAAA");
            const arrayBuffer = Blob.prototype.arrayBuffer;
            let reads = 0;
            Blob.prototype.arrayBuffer = function () {
                ++reads;
                return arrayBuffer.call(this);
            };
            await (await handle.getFile()).slice(0, 1).arrayBuffer();
            Blob.prototype.arrayBuffer = arrayBuffer;
            await testing.remove("counted.sav");
            return reads;
        });
        if (counted !== 1)
            return lacks(t, features.countedReads);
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
            // The File: read whole, once. The handle: one byte a read, the
            // second only after a good first; and where it is repaired, the
            // two bytes once more just before the repaired save replaces it.
            const size = (offset) => Math.max(0, Math.min(1, each.bytes.length - offset));
            assert.deepEqual(got.copyReads, [each.bytes.length], each.name);
            const secondRead = each.bytes.length > layout && each.bytes[layout] === 2;
            const handleReads = secondRead ? [size(layout), size(defect)] : [size(layout)];
            assert.deepEqual(got.handleReads, each.fixed ? [...handleReads, 2] : handleReads, each.name);
            assert.deepEqual(got.writables, each.fixed ? [{ keepExistingData: true }] : [], each.name);
        }
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("in place, a write that fails (the save locked by a worker) is a failure and changes nothing", async (t) => {
        const name = "SAVE1.DAT";
        const bytes = save(9000, 2, 0);
        const url = `${origin}/`;
        const opened = await openPage(url, stubPicker);
        if (!(await canRepairInPlace(opened.page))) {
            await opened.page.close();
            return lacks(t, features.inPlace);
        }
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
        const holds = await opened.page.evaluate(async (name) => {
            const handle = await (await navigator.storage.getDirectory()).getFileHandle(name);
            try {
                await (await handle.createWritable({ keepExistingData: true })).abort();
                return false;
            } catch (error) {
                return true;
            }
        }, name);
        if (!holds) {
            await lock.evaluate(() => window.tell("unlock"));
            await lock.close();
            await opened.page.close();
            return lacks(t, features.lock);
        }

        const repairNow = () => opened.page.evaluate(async (name) => {
            const handle = await (await navigator.storage.getDirectory()).getFileHandle(name);
            const result = await tovra.repair(handle);
            return { status: result.status, message: result.message, base64: await testing.base64(await handle.getFile()) };
        }, name);
        const locked = await repairNow();
        assert.equal(locked.status, 6);
        assert.equal(locked.message, `\nCouldn't write to '${name}'\n`);
        assert.ok(Buffer.from(locked.base64, "base64").equals(bytes), "the locked save is unchanged");
        // Picked in the page, the same save goes down the copy path.
        await opened.page.evaluate(async (name) => {
            globalThis.picks.push([await (await navigator.storage.getDirectory()).getFileHandle(name)]);
        }, name);
        await opened.page.bringToFront(); // the lock's page opened last
        await opened.page.click("#in-place");
        await waitForRows(opened.page, 1);
        const row = (await rowsOf(opened.page)).map((each) => [...each.cells, each.download])[0];
        assert.deepEqual(row, [name, "'Welcome Back' bug fixed!", "0",
            `Not changed yet: a repaired copy is ready.The save itself was not changed: this browser could not write to it. Download the repaired copy Then put it in place of the save '${name}', under exactly that name.`, true]);

        // Once the lock is gone, the same save repairs as the tool would.
        await lock.evaluate(() => window.tell("unlock"));
        const tool = runTool(name, bytes);
        const unlocked = await repairNow();
        assert.deepEqual([unlocked.status, unlocked.message], [tool.status, tool.message]);
        assert.ok(Buffer.from(unlocked.base64, "base64").equals(tool.after));
        checkQuiet(opened, url);
        await lock.close();
        await opened.page.close();
        assert.deepEqual(server.served.filter((request) => request !== "/" && request !== "/lock.html"), []);
    });

    it("many saves chosen at once: a row each, each with its own save's result, in the order chosen, all gone when cleared", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        const dir = path.join(inputDir, "many");
        fs.mkdirSync(dir, { recursive: true });
        // Bugged and healthy saves in turn, past a few hundred rows.
        const [bugged, healthy] = [cases[0], cases.find((each) => each.name === "healthy.sav")];
        const many = Array.from({ length: 250 }, (unused, index) => ({ name: `SAVE${index}.DAT`, like: index % 3 === 0 ? healthy : bugged }));
        for (const each of many)
            fs.writeFileSync(path.join(dir, each.name), each.like.bytes);
        await (await opened.page.$("#files")).uploadFile(...many.map((each) => path.join(dir, each.name)));
        await waitForRows(opened.page, many.length);
        const rows = await rowsOf(opened.page);
        assert.deepEqual(rows.map((row) => row.cells.slice(0, 3).join(" ")),
            many.map((each) => `${each.name} ${shown(each.like.tool.message)} ${each.like.tool.status}`));
        await checkClear(opened.page);
        // A later choice starts the rows afresh.
        await (await opened.page.$("#files")).uploadFile(path.join(dir, many[1].name));
        await waitForRows(opened.page, 1);
        assert.equal((await rowsOf(opened.page))[0].cells[0], many[1].name);
        fs.rmSync(dir, { recursive: true });
        checkQuiet(opened, url);
        await opened.page.close();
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
        const rows = (await rowsOf(opened.page)).map((row) => row.cells);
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

    it("in a frame of another site: says why it cannot repair in place, and the copy path works", async () => {
        // The frame's host is localhost, the page 127.0.0.1: two origins.
        routes["/frame.html"] = { body: `<!DOCTYPE html><title>host</title><iframe src="${origin}/" width="900" height="700"></iframe>` };
        const page = await browser.newPage();
        const errors = [];
        page.on("pageerror", (error) => errors.push(error.message));
        await page.goto(`${origin.replace("127.0.0.1", "localhost")}/frame.html`, { waitUntil: "load" });
        const frame = page.frames().find((each) => each.url() === `${origin}/`);
        await waitInPage(frame, () => typeof tovra === "object", null, "the page in the frame");
        const shown = await frame.evaluate(() => ["in-place", "how-in-place", "picker-refused"].filter((id) => !document.getElementById(id).hidden));
        // Firefox has no picker at all, so promises nothing of it.
        assert.deepEqual(shown, args.browser === "chromium" ? ["picker-refused"] : []);
        if (args.browser === "chromium") {
            assert.match(await frame.$eval("#picker-refused", (line) => line.textContent), /^This browser does not let the page open its file picker here/);
        }
        await (await frame.$("#files")).uploadFile(path.join(inputDir, cases[0].name));
        await waitForRows(frame, 1);
        assert.deepEqual((await rowsOf(frame)).map((row) => [row.status, row.download]), [["0", true]]);
        assert.deepEqual(errors, []);
        await page.close();
    });

    it("a picker that fails is said so, a picker closed by the player is not", async (t) => {
        const url = `${origin}/`;
        const opened = await openPage(url, stubPicker);
        const page = opened.page;
        if (!(await page.$eval("#in-place", (button) => !button.hidden))) {
            await page.close();
            return lacks(t, features.inPlace, "no file picker");
        }
        for (const [name, refused] of [["AbortError", false], ["SecurityError", true]]) {
            await page.evaluate((name) => {
                window.showOpenFilePicker = async () => {
                    throw new DOMException("refused here", name);
                };
            }, name);
            await page.focus("#in-place");
            await page.keyboard.press("Enter");
            await new Promise((resolve) => setTimeout(resolve, 200));
            const state = await page.evaluate(() => ({
                shown: ["in-place", "how-in-place", "picker-refused"].filter((id) => !document.getElementById(id).hidden),
                focus: document.activeElement.id,
                rows: document.querySelectorAll("#rows tbody tr").length,
            }));
            assert.deepEqual(state, refused ? { shown: ["picker-refused"], focus: "picker-refused", rows: 0 }
                : { shown: ["in-place", "how-in-place"], focus: "in-place", rows: 0 }, name);
        }
        checkQuiet(opened, url);
        await page.close();
    });

    it("saved by the browser and opened again, the page starts as built: no problem, one menu, no old rows", async () => {
        // The state a player sees: problems and controls shown, the menu,
        // the rows and what the screen reader was told.
        const state = (page) => page.evaluate(() => ({
            shown: Array.from(document.querySelectorAll("main [id]")).filter((element) => element.checkVisibility()).map((element) => element.id),
            menu: Array.from(document.getElementById("language").options, (option) => option.value),
            rows: document.querySelectorAll("#rows tbody tr").length,
            announce: document.getElementById("announce").textContent,
        }));
        // The document as "Save page" writes it: the DOM as it is now.
        const saved = (page) => page.evaluate(() => "<!DOCTYPE html>\n" + document.documentElement.outerHTML);
        const fresh = await openPage(`${origin}/`);
        const expected = await state(fresh.page);
        assert.equal(expected.menu.length, 9);

        // Served where WebAssembly is forbidden: the problem is shown.
        const forbidden = await browser.newPage();
        await forbidden.goto(`${origin}/host-policy/no-wasm`, { waitUntil: "load" });
        assert.ok((await state(forbidden)).shown.includes("wasm-forbidden"));
        const documents = { "forbidden.html": await saved(forbidden) };
        await forbidden.close();
        // With results, a copy offered, in another language.
        await (await fresh.page.$("#files")).uploadFile(...cases.slice(0, 3).map((each) => path.join(inputDir, each.name)));
        await waitForRows(fresh.page, 3);
        await fresh.page.select("#language", "de");
        documents["results.html"] = await saved(fresh.page);
        await fresh.page.select("#language", "en"); // the choice is kept for the origin's later pages
        await fresh.page.close();

        for (const [name, text] of Object.entries(documents)) {
            const file = path.join(work, name);
            fs.writeFileSync(file, text);
            const url = pathToFileURL(file).href;
            const opened = await openPage(url);
            const got = await state(opened.page);
            assert.deepEqual(got, expected, name);
            // And it works as built: a save chosen gets its row and copy.
            await (await opened.page.$("#files")).uploadFile(path.join(inputDir, cases[0].name));
            await waitForRows(opened.page, 1);
            assert.deepEqual((await rowsOf(opened.page)).map((row) => [row.status, row.download]), [["0", true]], name);
            checkQuiet(opened, url);
            await opened.page.close();
        }
    });

    it("reads well at 360 pixels and at 200% zoom, and the keyboard reaches the controls", async (t) => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        const input = await opened.page.$("#files");
        const longName = `${"long".repeat(60)}.sav`; // one word of 244 letters
        fs.copyFileSync(path.join(inputDir, cases[0].name), path.join(work, longName));
        try {
            await opened.page.setViewport({ width: 360, height: 800 });
        } catch (error) {
            await opened.page.close();
            return lacks(t, features.viewport, error.message);
        }
        // The saves' reads held back: as cards, rows still being checked
        // show no empty lines.
        await opened.page.evaluate(() => {
            const arrayBuffer = Blob.prototype.arrayBuffer;
            const held = new Promise((resolve) => (globalThis.release = resolve));
            Blob.prototype.arrayBuffer = async function () {
                await held;
                return arrayBuffer.call(this);
            };
        });
        await input.uploadFile(path.join(inputDir, cases[0].name), path.join(inputDir, htmlName), path.join(work, longName));
        const checking = await waitInPage(opened.page, () => {
            const tds = Array.from(document.querySelectorAll("#rows td"));
            return tds.length === 12 && tds.filter((td) => td.checkVisibility()).map((td) => td.textContent);
        }, null, "three rows being checked");
        assert.deepEqual(checking, [cases[0].name, htmlName, longName].flatMap((name) => [name, "Checking…"]));
        await opened.page.evaluate(() => globalThis.release());
        await waitForRows(opened.page, 3);
        // 1280 pixels at 200% zoom lay out as 640.
        for (const width of [360, 640]) {
            try {
                await opened.page.setViewport({ width, height: 800 });
            } catch (error) {
                await opened.page.close();
                return lacks(t, features.viewport, error.message);
            }
            const overflow = await opened.page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
            assert.equal(overflow, 0, `no sideways scrolling at ${width} pixels`);
        }
        const summary = await opened.page.$eval("#announce", (live) => [live.getAttribute("aria-live"), live.textContent]);
        assert.deepEqual(summary, ["polite", "3 saves checked: 3 repaired copies ready to download. The results are in the table."]);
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
        await opened.page.click("h1"); // the focus was moved to the results
        for (const press of [1, 2]) {
            await opened.page.keyboard.press("Tab");
            focused.push(await opened.page.evaluate(() => document.activeElement.id));
        }
        assert.deepEqual(focused, ["language", args.browser === "chromium" ? "in-place" : "files"], "Tab reaches the language menu, then the main way to choose");
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("a save changed or deleted on disk between the check and the click gets no copy, and its whole row says so", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        const bytes = save(9000, 2, 0);
        // As when the game saves again: shorter, longer, another layout, or
        // one other byte at the same size and time; or the save deleted.
        const changes = {
            truncated: (file) => fs.truncateSync(file, 100),
            grown: (file) => fs.appendFileSync(file, save(11000)),
            layout: (file) => writeAt(file, layout, 7),
            "same size and time": (file) => {
                const { atime, mtime } = fs.statSync(file);
                writeAt(file, 0, 0xAA);
                fs.utimesSync(file, atime, mtime);
            },
            deleted: (file) => fs.rmSync(file),
        };
        const dir = path.join(work, "changing");
        fs.mkdirSync(dir);
        const names = Object.keys(changes).map((change) => `${change.replace(/ /g, "-")}.DAT`);
        for (const name of names)
            fs.writeFileSync(path.join(dir, name), bytes);
        await (await opened.page.$("#files")).uploadFile(...names.map((name) => path.join(dir, name)));
        await waitForRows(opened.page, names.length);
        const buttons = await opened.page.$$("#rows button.download");
        assert.equal(buttons.length, names.length);
        for (const [index, change] of Object.values(changes).entries()) {
            change(path.join(dir, names[index]));
            await buttons[index].click();
        }
        await waitInPage(opened.page, () => document.querySelector("#rows button.download") === null, null, "every row to withdraw its copy");
        const rows = await opened.page.$$eval("#rows tbody tr", (trs) => trs.map((tr) => ({
            className: tr.className,
            struck: [tr.querySelector("td.message samp del")?.textContent ?? null, tr.querySelector("td.status del")?.textContent ?? null],
            means: tr.querySelector("td.message .means").textContent,
            fate: tr.querySelector("td.fate").textContent,
        })));
        for (const [index, name] of names.entries()) {
            const gone = name === "deleted.DAT";
            assert.deepEqual(rows[index], {
                className: "bad",
                struck: [null, null],
                means: gone ? "This save is no longer there, so its repaired copy was withdrawn."
                    : "This save changed after it was checked, so its repaired copy was withdrawn.",
                fate: gone ? `No longer there.If you moved or renamed '${name}', choose it again where it is now.`
                    : `Changed since the check: left as it is.No copy of '${name}' is offered: it would replace the newer save. Choose it again to check it as it is now.`,
            }, name);
        }
        assert.equal(await opened.page.evaluate(() => testing.liveURLs()), 0, "no copy's URL left alive");
        await new Promise((resolve) => setTimeout(resolve, 500));
        assert.deepEqual(fs.readdirSync(downloads), [], "nothing was downloaded");
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("a save above 64 MiB: read again whole at the click, its copy withdrawn where it grew, shrank or changed anywhere", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        const name = "BIG.DAT";
        const file = path.join(work, name);
        const size = 80 * 1024 * 1024;
        // Each change made after the check; Firefox reports the File's size
        // and time as they were when it was chosen.
        const later = (seconds) => new Date(Date.now() + seconds * 1000);
        const changes = [
            { what: "unchanged", change: () => {} },
            { what: "grown", change: () => fs.appendFileSync(file, Buffer.alloc(1024 * 1024, 3)) },
            { what: "shrunk", change: () => fs.truncateSync(file, size - 4096) },
            { what: "last byte, new time", change: () => (writeAt(file, size - 1, 0x33), fs.utimesSync(file, later(5), later(5))) },
            { what: "a middle byte, the same time", change: () => {
                const { atime, mtime } = fs.statSync(file);
                writeAt(file, size / 2, 0x44);
                fs.utimesSync(file, atime, mtime);
            } },
        ];
        for (const { what, change } of changes) {
            // Sparse, but for the bytes around the two and the last one.
            fs.writeFileSync(file, save(9000, 2, 0));
            fs.truncateSync(file, size);
            writeAt(file, size - 1, 0x5A);
            const expected = fs.readFileSync(file);
            expected[defect] = 4;
            await (await opened.page.$("#files")).uploadFile(file);
            await waitForRows(opened.page, 1);
            change();
            await opened.page.click("#rows button.download");
            if (what === "unchanged") {
                assert.ok((await waitForDownload(downloads, name)).equals(expected), "the copy: the save with 4 at 0x2267");
                fs.rmSync(path.join(downloads, name));
            } else {
                await waitInPage(opened.page, () => document.querySelector("#rows button.download") === null, null, `${what}: the copy withdrawn`);
                assert.match(await opened.page.$eval("#rows tbody tr", (tr) => tr.textContent),
                    /No copy of 'BIG\.DAT' is offered.*This save changed after it was checked, so its repaired copy was withdrawn\./, what);
                await new Promise((resolve) => setTimeout(resolve, 300));
                assert.deepEqual(fs.readdirSync(downloads), [], `${what}: nothing was downloaded`);
            }
            await opened.page.click("#clear");
            fs.rmSync(file);
        }
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("in place, a save changed between the reads and the commit is left as the other program left it, status 6", async (t) => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        if (!(await canRepairInPlace(opened.page)))
            return lacks(t, features.inPlace);
        const bytes = save(9000, 2, 0);
        // What another program writes, through a handle of its own, once the
        // page's writable (a copy of the save) exists.
        const changes = [
            { what: "truncated", keep: false, at: 0, data: save(100) },
            { what: "layout", keep: true, at: layout, data: Buffer.from([7]) },
            { what: "first byte", keep: true, at: 0, data: Buffer.from([0xAA]) },
        ];
        for (const change of changes) {
            const name = "SAVE1.DAT";
            const got = await opened.page.evaluate(async (name, base64, change) => {
                const handle = await testing.save(name, base64);
                await new Promise((resolve) => setTimeout(resolve, 20)); // a later time for the change
                const createWritable = FileSystemFileHandle.prototype.createWritable;
                FileSystemFileHandle.prototype.createWritable = async function (options) {
                    const writable = await createWritable.call(this, options);
                    FileSystemFileHandle.prototype.createWritable = createWritable;
                    const other = await (await navigator.storage.getDirectory()).getFileHandle(name);
                    const theirs = await createWritable.call(other, { keepExistingData: change.keep });
                    await theirs.write({ type: "write", position: change.at, data: testing.bytes(change.base64) });
                    await theirs.close();
                    return writable;
                };
                try {
                    const result = await tovra.repair(handle);
                    return { status: result.status, message: result.message, base64: await testing.base64(await handle.getFile()) };
                } finally {
                    FileSystemFileHandle.prototype.createWritable = createWritable;
                    await testing.remove(name);
                }
            }, name, bytes.toString("base64"), { keep: change.keep, at: change.at, base64: change.data.toString("base64") });
            const theirs = change.keep ? Buffer.from(bytes) : Buffer.alloc(0);
            const left = Buffer.concat([theirs, Buffer.alloc(Math.max(0, change.at + change.data.length - theirs.length))]);
            change.data.copy(left, change.at);
            assert.deepEqual([got.status, got.message], [6, `\nCouldn't write to '${name}'\n`], change.what);
            assert.ok(Buffer.from(got.base64, "base64").equals(left), `${change.what}: the save as the other program left it`);
        }
        checkQuiet(opened, url);
        await opened.page.close();
    });

    it("in place: every save checked read-only first, only the bugged ones wait for one Allow, a refusal gets the copy", async (t) => {
        const url = `${origin}/`;
        const opened = await openPage(url, stubPicker);
        if (!(await canRepairInPlace(opened.page)))
            return lacks(t, features.inPlace);
        const [bugged, tool] = [cases[0].bytes, cases[0].tool];
        const healthy = cases.find((each) => each.name === "healthy.sav");
        const page = opened.page;
        const questions = () => page.evaluate(() => globalThis.handles.map((handle) => handle.asked));
        const bytesOf = () => page.evaluate(async () => Promise.all(globalThis.handles.map(async (handle) => testing.base64(await handle.getFile()))));
        const announced = () => page.$eval("#announce", (live) => live.textContent);
        const waitingText = "The bug is active. Allow editing (the button under the results) to repair this save in place.";

        // Two picks before Allow: a bugged save, a healthy one and one the
        // browser lets the page write already; then another bugged one.
        // The healthy save is done at once, never asked; the writable one
        // is repaired at once; the two bugged ones wait for one Allow.
        await page.evaluate(async (base64, healthy) => {
            const asking = (name, bytes, query) => testing.asking(name, bytes, { query, request: "granted" });
            globalThis.handles = [await asking("FIRST.DAT", base64, "prompt"), await asking("HEALTHY.DAT", healthy, "prompt"),
                await asking("WRITABLE.DAT", base64, "granted"), await asking("SECOND.DAT", base64, "prompt")];
            globalThis.picks.push(globalThis.handles.slice(0, 3), globalThis.handles.slice(3));
            // What the page shows while the browser's own question is up.
            const [first] = globalThis.handles;
            const request = first.requestPermission;
            first.requestPermission = async (options) => {
                globalThis.duringQuestion = { allowShown: !document.getElementById("allow").hidden,
                    means: Array.from(document.querySelectorAll("#rows .means"), (means) => means.textContent) };
                return request(options);
            };
        }, bugged.toString("base64"), healthy.bytes.toString("base64"));
        await page.click("#in-place");
        await waitInPage(page, () => document.getElementById("announce").textContent !== "", null, "the first pick checked");
        assert.equal(await announced(), "3 saves checked: 1 repaired in place, 1 without the bug, and 1 waiting for you to allow editing. The results are in the table.");
        await page.click("#in-place");
        await waitInPage(page, () => /2 saves/.test(document.getElementById("allow-button").textContent), null, "Allow for both");
        assert.equal(await announced(), "1 save checked: 1 waiting for you to allow editing. The results are in the table.");
        const waitingRows = (await rowsOf(page)).map((row) => row.cells);
        assert.deepEqual(waitingRows, [["FIRST.DAT", waitingText, "", ""], ["HEALTHY.DAT", shown(healthy.tool.message), "4", "Healthy: left alone."],
            ["WRITABLE.DAT", shown(tool.message), "0", "Repaired in place."], ["SECOND.DAT", waitingText, "", ""]]);
        assert.equal(await page.$eval("#allow-button", (button) => [button.textContent, document.activeElement === button].join()),
            "Allow editing these 2 saves and repair them,true");
        assert.deepEqual((await questions()).map((asked) => asked.request), [0, 0, 0, 0], "no question before Allow");
        // As cards on a narrow screen, a waiting row shows no empty lines.
        try {
            await page.setViewport({ width: 320, height: 800 });
        } catch (error) {
            return lacks(t, features.viewport, error.message);
        }
        const empty = await page.$$eval("#rows td", (tds) => tds.filter((td) => td.checkVisibility() && td.textContent === "").length);
        assert.equal(empty, 0, "no empty card line at 320 pixels");
        await page.setViewport({ width: 800, height: 600 });
        await page.keyboard.press("Enter");
        await waitForRows(page, 4);
        assert.equal(await page.evaluate(() => document.activeElement.id), "results-title", "the focus after Allow");
        const question = "Answer this browser's question: may the page change this save?";
        assert.deepEqual(await page.evaluate(() => globalThis.duringQuestion), {
            allowShown: false,
            means: [question, "This save does not have the bug. Nothing to do.", "The bug was active and is now repaired. You can play this save again.", question],
        }, "while the browser asks, the rows point at its question, not at a button that is gone");
        const repaired = (await rowsOf(page)).map((row) => row.cells);
        assert.deepEqual(repaired.map((row) => row[3]), ["Repaired in place.", "Healthy: left alone.", "Repaired in place.", "Repaired in place."]);
        assert.deepEqual((await questions()).map((asked) => asked.request), [1, 0, 0, 1], "one question a bugged save, none for the others");
        const after = await bytesOf();
        for (const at of [0, 2, 3])
            assert.ok(Buffer.from(after[at], "base64").equals(tool.after), "repaired in place");
        assert.ok(Buffer.from(after[1], "base64").equals(healthy.bytes), "the healthy save untouched");
        assert.equal(await announced(), "2 saves checked: 2 repaired in place. The results are in the table.");
        await page.evaluate(async () => {
            for (const handle of globalThis.handles)
                await testing.remove(handle.name);
        });
        await page.click("#clear");

        // Changed on disk between the check and Allow: left as the other
        // program left it (status 6 in place), and offered as a copy of
        // what it holds now.
        const theirs = Buffer.from(bugged);
        theirs[0] = 0xAA;
        await page.evaluate(async (base64) => {
            globalThis.handles = [await testing.asking("CHANGED.DAT", base64, { query: "prompt", request: "granted" })];
            globalThis.picks.push(globalThis.handles.slice());
        }, bugged.toString("base64"));
        await page.click("#in-place");
        await waitInPage(page, () => !document.getElementById("allow").hidden, null, "the Allow button");
        await page.evaluate(async (base64) => {
            await new Promise((resolve) => setTimeout(resolve, 20)); // a later time for the change
            const [handle] = globalThis.handles;
            const writable = await handle.createWritable();
            await writable.write(testing.bytes(base64));
            await writable.close();
        }, theirs.toString("base64"));
        await page.click("#allow-button");
        await waitForRows(page, 1);
        const changed = (await rowsOf(page))[0];
        assert.deepEqual(changed.cells.slice(0, 3), ["CHANGED.DAT", shown(tool.message), "0"]);
        assert.match(changed.fate, /^Not changed yet: a repaired copy is ready\.The save itself was not changed: it changed on disk after it was checked\. Download the repaired copy/);
        assert.ok(Buffer.from((await bytesOf())[0], "base64").equals(theirs), "the save as the other program left it");
        await page.click("#rows button.download");
        const theirsRepaired = Buffer.from(theirs);
        theirsRepaired[defect] = 4;
        assert.ok((await waitForDownload(downloads, "CHANGED.DAT")).equals(theirsRepaired), "the copy: what the save holds now, repaired");
        fs.rmSync(path.join(downloads, "CHANGED.DAT"));
        await page.evaluate(async () => testing.remove("CHANGED.DAT"));
        await page.click("#clear");

        // Refused: one question, then the copy, the save itself untouched.
        await page.evaluate(async (base64) => {
            globalThis.handles = [await testing.asking("REFUSED.DAT", base64, { query: "prompt", request: "denied" })];
            globalThis.picks.push(globalThis.handles.slice());
        }, bugged.toString("base64"));
        await page.click("#in-place");
        await waitInPage(page, () => !document.getElementById("allow").hidden, null, "the Allow button");
        await page.click("#allow-button");
        await waitForRows(page, 1);
        const refused = (await rowsOf(page)).map((each) => [each.cells, each.download])[0];
        assert.deepEqual(refused[0].slice(0, 3), ["REFUSED.DAT", shown(tool.message), "0"]);
        assert.match(refused[0][3], /^Not changed yet: a repaired copy is ready\.The save itself was not changed: this browser was not allowed to edit it\. Download the repaired copy Then put it in place of the save 'REFUSED\.DAT', under exactly that name\.$/);
        assert.ok(refused[1], "the copy is offered");
        assert.deepEqual((await questions()).map((asked) => asked.request), [1], "one question");
        assert.equal(await announced(), "1 save checked: 1 repaired copy ready to download. The results are in the table.");
        assert.ok(Buffer.from((await bytesOf())[0], "base64").equals(bugged), "the save itself is unchanged");
        await page.click("#rows button.download");
        assert.ok((await waitForDownload(downloads, "REFUSED.DAT")).equals(tool.after), "the copy is repaired");
        fs.rmSync(path.join(downloads, "REFUSED.DAT"));
        // tovra.repair(handle), refused, resolves as for its File.
        const direct = await page.evaluate(async () => {
            const [handle] = globalThis.handles;
            const result = await tovra.repair(handle);
            return { status: result.status, message: result.message, copy: await testing.base64(result.file), asked: handle.asked.request };
        });
        assert.deepEqual([direct.status, direct.message, direct.asked], [tool.status, tool.message, 2]);
        assert.ok(Buffer.from(direct.copy, "base64").equals(tool.after));

        await page.evaluate(async () => {
            for (const handle of globalThis.handles)
                await testing.remove(handle.name);
        });
        checkQuiet(opened, url);
        await page.close();
    });

    it("in place, a large save's row shows a moving bar while the browser writes it, and only its one byte changes", async (t) => {
        const url = `${origin}/`;
        const opened = await openPage(url, stubPicker);
        if (!(await canRepairInPlace(opened.page)))
            return lacks(t, features.inPlace);
        const page = opened.page;
        // Past the size a save is read whole: its pieces are read for the
        // check, and the browser copies it whole to write it.
        const size = 96 * 1024 * 1024;
        await page.evaluate(async (size, layout) => {
            const handle = await testing.asking("LARGE.DAT", "", { query: "granted", request: "granted" });
            const writable = await handle.createWritable();
            await writable.truncate(size);
            await writable.write({ type: "write", position: layout, data: new Uint8Array([2, 0]) });
            await writable.close();
            // Whether the row shows a bar when the page opens the save for
            // writing, and when the written copy is to replace it.
            const barShown = () => document.querySelector("#rows progress") !== null;
            const createWritable = FileSystemFileHandle.prototype.createWritable;
            globalThis.watch = { seen: [], handle, createWritable };
            FileSystemFileHandle.prototype.createWritable = async function (options) {
                globalThis.watch.seen.push(barShown());
                const opened = await createWritable.call(this, options);
                const close = opened.close;
                opened.close = function () {
                    globalThis.watch.seen.push(barShown());
                    return close.call(this);
                };
                return opened;
            };
            globalThis.picks.push([handle]);
        }, size, layout);
        await page.click("#in-place");
        await waitForRows(page, 1);
        const got = await page.evaluate(async (layout, defect) => {
            const { seen, handle, createWritable } = globalThis.watch;
            FileSystemFileHandle.prototype.createWritable = createWritable;
            const file = await handle.getFile();
            let wrong = 0;
            for (let at = 0; at < file.size; at += 16 * 1024 * 1024) {
                const piece = new Uint8Array(await file.slice(at, at + 16 * 1024 * 1024).arrayBuffer());
                for (let i = 0; i < piece.length; ++i) {
                    const expected = at + i === layout ? 2 : at + i === defect ? 4 : 0;
                    wrong += piece[i] !== expected;
                }
            }
            await testing.remove(handle.name);
            return { seen, barAfter: document.querySelector("#rows progress") !== null, size: file.size, wrong };
        }, layout, defect);
        assert.deepEqual(got.seen, [true, true], "a bar while the save is opened for writing and when the copy replaces it");
        assert.equal(got.barAfter, false, "no bar once the row is filled");
        assert.equal((await rowsOf(page))[0].fate, "Repaired in place.");
        assert.deepEqual([got.size, got.wrong], [size, 0], "the save's size kept, every byte but the one as it was");
        checkQuiet(opened, url);
        await page.close();
    });

    it("says why it cannot run, and offers nothing, with JavaScript off or forbidden by the host", async (t) => {
        // The page's state as the player sees it: which problem lines show,
        // and every control or promise of an action that can be seen.
        const state = (page) => page.evaluate(() => {
            const seen = (element) => element.getClientRects().length > 0;
            return {
                problems: Array.from(document.querySelectorAll(".problem")).filter(seen).map((element) => element.id),
                offers: Array.from(document.querySelectorAll("input, button, a, .hint, #intro-choose, #intro-unchanged")).filter(seen).map((element) => element.id || element.tagName),
            };
        });
        for (const [where, expected] of [["self", "needs-script"], ["no-wasm", "wasm-forbidden"]]) {
            const url = `${origin}/host-policy/${where}`;
            const page = await browser.newPage();
            await page.goto(url, { waitUntil: "load" });
            assert.deepEqual(await state(page), { problems: [expected], offers: [] }, where);
            await page.close();
        }
        // A browser without WebAssembly, and one that refuses this module
        // but not an empty one, as a browser too old for it does.
        const withoutWasm = () => delete globalThis.WebAssembly;
        const tooOld = () => {
            const Module = WebAssembly.Module;
            WebAssembly.Module = function (bytes) {
                if (bytes.length > 8)
                    throw new WebAssembly.CompileError("an instruction this browser does not know");
                return new Module(bytes);
            };
        };
        for (const [where, before, expected] of [["no WebAssembly", withoutWasm, "wasm-missing"], ["too old", tooOld, "wasm-too-old"]]) {
            const url = `${origin}/`;
            const opened = await openPage(url, before);
            assert.deepEqual(await state(opened.page), { problems: [expected], offers: [] }, where);
            checkQuiet(opened, url);
            await opened.page.close();
        }
        // JavaScript off: Chromium turns it off for one page, Firefox (over
        // WebDriver BiDi) only by a preference, in a browser of its own.
        let withoutScript = null;
        let page = await browser.newPage();
        try {
            await page.setJavaScriptEnabled(false);
        } catch (error) {
            await page.close();
            if (args.browser !== "firefox")
                return lacks(t, features.noScript, error.message.split("\n")[0]);
            withoutScript = await launch(args.browser, downloads, { script: false });
            page = await withoutScript.newPage();
        }
        try {
            await page.goto(`${origin}/`, { waitUntil: "load" });
            assert.equal(await page.evaluate(() => typeof tovra), "undefined", "the page's script did not run");
            assert.deepEqual(await state(page), { problems: ["needs-script"], offers: [] }, "JavaScript off");
        } finally {
            await page.close();
            if (withoutScript !== null)
                await withoutScript.close();
        }
    });

    it("shows a name as it is on disk: isolated, its spaces kept, an invisible character made visible", async () => {
        const url = `${origin}/`;
        const opened = await openPage(url);
        const names = ["rlo-\u202Evas.exe", "two  spaces   here.sav", "\u05E9\u05DE\u05D5\u05E8.sav"];
        const dir = path.join(work, "names");
        fs.mkdirSync(dir);
        for (const name of names)
            fs.writeFileSync(path.join(dir, name), cases[0].bytes);
        await (await opened.page.$("#files")).uploadFile(...names.map((name) => path.join(dir, name)));
        await waitForRows(opened.page, names.length);
        const shownNames = await opened.page.$$eval("#rows tbody tr", (trs) => trs.map((tr) => ({
            name: tr.querySelector("td.save bdi")?.innerText,
            inFate: tr.querySelector("td.fate bdi")?.innerText,
            inMessage: tr.querySelector("td.message samp").innerText,
            marks: Array.from(tr.querySelector("td.save").querySelectorAll(".invisible"), (mark) => mark.title),
        })));
        const visible = (name) => name.replace("\u202E", "U+202E");
        assert.deepEqual(shownNames, names.map((name) => ({
            name: visible(name),
            inFate: visible(name),
            inMessage: shown(cases[0].tool.message),
            marks: name.includes("\u202E") ? ["an invisible character, U+202E"] : [],
        })));
        checkQuiet(opened, url);
        await opened.page.close();
    });
});

// Repair in place in a real headless browser (Debian's chromium or
// firefox-esr), on handles of the origin private file system: the bytes
// left are the console tool's, a save is read no more than the repair
// needs and opened for writing only to repair it, and a write that fails,
// or a save another program changes meanwhile, is a failure that changes
// nothing of the page's own.
//
//   node in_place_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead. A case that
// needs what this browser lacks is skipped with the reason (see features
// in pages.mjs), and fails in CI only where the browser's version should
// have it.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { defect, layout, outcomeCases, runTool, save } from "./saves.mjs";
import { waitForRows } from "./browsers.mjs";
import { canRepairInPlace, features, installHelpers, pageSuite, rowsOf, stubPicker, withPage } from "./pages.mjs";

// The page at /, and a helper page without its Content-Security-Policy at
// /lock.html, whose worker holds a save of the same origin's private file
// system locked, so that the page's write to it really fails.
const routes = { "/lock.html": { body: "<!DOCTYPE html><title>lock</title><link rel=icon href=\"data:,\">" } };
const suite = await pageSuite("in-place", { cases: outcomeCases(), routes });
const { args, cases } = suite;

describe(`repair in place in ${args.browser}`, { timeout: 180000 }, () => {
    it("in place, on handles of the origin private file system", async (t) => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            if (!(await canRepairInPlace(page)))
                return suite.lacks(t, features.inPlace);
            for (const each of cases) {
                const got = await page.evaluate(async (name, base64) => {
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
        });
    });

    it("reads a File whole and a handle's two bytes, and opens a save for writing only to repair it", async (t) => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            if (!(await canRepairInPlace(page)))
                return suite.lacks(t, features.inPlace);
            const counted = await page.evaluate(async () => {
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
                return suite.lacks(t, features.countedReads);
            for (const each of cases) {
                const got = await page.evaluate(async (name, base64) => {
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
        });
    });

    it("in place, a write that fails (the save locked by a worker) is a failure and changes nothing", async (t) => {
        const name = "SAVE1.DAT";
        const bytes = save(9000, 2, 0);
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            if (!(await canRepairInPlace(page)))
                return suite.lacks(t, features.inPlace);
            const lock = await suite.browser.newPage();
            try {
                await lock.evaluateOnNewDocument(installHelpers);
                await lock.goto(`${suite.origin}/lock.html`);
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
                const holds = await page.evaluate(async (name) => {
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
                    return suite.lacks(t, features.lock);
                }

                const repairNow = () => page.evaluate(async (name) => {
                    const handle = await (await navigator.storage.getDirectory()).getFileHandle(name);
                    const result = await tovra.repair(handle);
                    return { status: result.status, message: result.message, base64: await testing.base64(await handle.getFile()) };
                }, name);
                const locked = await repairNow();
                assert.equal(locked.status, 6);
                assert.equal(locked.message, `\nCouldn't write to '${name}'\n`);
                assert.ok(Buffer.from(locked.base64, "base64").equals(bytes), "the locked save is unchanged");
                // Picked in the page, the same save goes down the copy path.
                await page.evaluate(async (name) => {
                    globalThis.picks.push([await (await navigator.storage.getDirectory()).getFileHandle(name)]);
                }, name);
                await page.bringToFront(); // the lock's page opened last
                await page.click("#in-place");
                await waitForRows(page, 1);
                const row = (await rowsOf(page)).map((each) => [...each.cells, each.download])[0];
                assert.deepEqual(row, [name, "'Welcome Back' bug fixed!", "0",
                    `Not changed yet: a repaired copy is ready.The save itself was not changed: this browser could not write to it. Download the repaired copy Then put it in place of the save “${name}”, under exactly that name.`, true]);

                // Once the lock is gone, the same save repairs as the tool would.
                await lock.evaluate(() => window.tell("unlock"));
                const tool = runTool(args.tool, name, bytes);
                const unlocked = await repairNow();
                assert.deepEqual([unlocked.status, unlocked.message], [tool.status, tool.message]);
                assert.ok(Buffer.from(unlocked.base64, "base64").equals(tool.after));
            } finally {
                await lock.close();
            }
        }, { before: stubPicker });
        assert.deepEqual(suite.served.filter((request) => request !== "/" && request !== "/lock.html"), []);
    });

    it("in place, a save changed between the reads and the commit is left as the other program left it, status 6", async (t) => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            if (!(await canRepairInPlace(page)))
                return suite.lacks(t, features.inPlace);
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
                const got = await page.evaluate(async (name, base64, change) => {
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
        });
    });
});

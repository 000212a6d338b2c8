// The page's own file picker in a real headless browser (Debian's
// chromium or firefox-esr), whose saves it can repair in place: every save
// checked read-only first and only the bugged ones waiting for one Allow,
// a refusal or a save changed meanwhile given its copy, a large save's row
// showing its bar while it is written, a picker that fails said so, and in
// a frame of another site, the picker refused with the copy path working.
//
//   node picker_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead. A case that
// needs what this browser lacks is skipped with the reason (see features
// in pages.mjs), and fails in CI only where the browser's version should
// have it.
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { defect, layout, save, shown } from "./saves.mjs";
import { downloaded, waitForRows, waitInPage } from "./browsers.mjs";
import { canRepairInPlace, features, pageSuite, rowsOf, stubPicker, withPage } from "./pages.mjs";

// A bugged save and a healthy one.
const cases = [{ name: "SAVE1.DAT", bytes: save(9000, 2, 0) }, { name: "healthy.sav", bytes: save(9000, 2, 4) }];
const suite = await pageSuite("picker", { cases });
const { args, inputDir } = suite;

describe(`the page's file picker in ${args.browser}`, { timeout: 180000 }, () => {
    it("in place: every save checked read-only first, only the bugged ones wait for one Allow, a refusal gets the copy", async (t) => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            if (!(await canRepairInPlace(page)))
                return suite.lacks(t, features.inPlace);
            const [bugged, tool] = [cases[0].bytes, cases[0].tool];
            const healthy = cases.find((each) => each.name === "healthy.sav");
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
                return suite.lacks(t, features.viewport, error.message);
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
            // One bugged save picked, its question answered as told: Allow shown.
            const pickOne = async (name, request) => {
                await page.evaluate(async (name, base64, request) => {
                    globalThis.handles = [await testing.asking(name, base64, { query: "prompt", request })];
                    globalThis.picks.push(globalThis.handles.slice());
                }, name, bugged.toString("base64"), request);
                await page.click("#in-place");
                await waitInPage(page, () => !document.getElementById("allow").hidden, null, "the Allow button");
            };
            const theirs = Buffer.from(bugged);
            theirs[0] = 0xAA;
            await pickOne("CHANGED.DAT", "granted");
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
            assert.ok((await downloaded(page, "CHANGED.DAT")).equals(theirsRepaired), "the copy: what the save holds now, repaired");
            await page.evaluate(async () => testing.remove("CHANGED.DAT"));
            await page.click("#clear");

            // Refused: one question, then the copy, the save itself untouched.
            await pickOne("REFUSED.DAT", "denied");
            await page.click("#allow-button");
            await waitForRows(page, 1);
            const refused = (await rowsOf(page)).map((each) => [each.cells, each.download])[0];
            assert.deepEqual(refused[0].slice(0, 3), ["REFUSED.DAT", shown(tool.message), "0"]);
            assert.match(refused[0][3], /^Not changed yet: a repaired copy is ready\.The save itself was not changed: this browser was not allowed to edit it\. Download the repaired copy Then put it in place of the save “REFUSED\.DAT”, under exactly that name\.$/);
            assert.ok(refused[1], "the copy is offered");
            assert.deepEqual((await questions()).map((asked) => asked.request), [1], "one question");
            assert.equal(await announced(), "1 save checked: 1 repaired copy ready to download. The results are in the table.");
            assert.ok(Buffer.from((await bytesOf())[0], "base64").equals(bugged), "the save itself is unchanged");
            await page.click("#rows button.download");
            assert.ok((await downloaded(page, "REFUSED.DAT")).equals(tool.after), "the copy is repaired");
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
        }, { before: stubPicker });
    });

    it("in place, a large save's row shows a moving bar while the browser writes it, and only its one byte changes", async (t) => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            if (!(await canRepairInPlace(page)))
                return suite.lacks(t, features.inPlace);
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
        }, { before: stubPicker });
    });

    it("a picker that fails is said so, a picker closed by the player is not", async (t) => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            if (!(await page.$eval("#in-place", (button) => !button.hidden))) {
                return suite.lacks(t, features.inPlace, "no file picker");
            }
            for (const [name, refused] of [["AbortError", false], ["SecurityError", true]]) {
                await page.evaluate((name) => {
                    globalThis.pickerFailed = false;
                    window.showOpenFilePicker = async () => {
                        globalThis.pickerFailed = true;
                        throw new DOMException("refused here", name);
                    };
                }, name);
                await page.focus("#in-place");
                await page.keyboard.press("Enter");
                // The page takes the failure as soon as the picker gives it:
                // a turn of the page's own tasks later it has.
                await waitInPage(page, () => globalThis.pickerFailed && new Promise((resolve) => setTimeout(() => resolve(true))),
                    null, "the picker's failure");
                const state = await page.evaluate(() => ({
                    shown: ["in-place", "how-in-place", "picker-refused"].filter((id) => !document.getElementById(id).hidden),
                    focus: document.activeElement.id,
                    rows: document.querySelectorAll("#rows tbody tr").length,
                }));
                assert.deepEqual(state, refused ? { shown: ["picker-refused"], focus: "picker-refused", rows: 0 }
                    : { shown: ["in-place", "how-in-place"], focus: "in-place", rows: 0 }, name);
            }
        }, { before: stubPicker });
    });

    it("in a frame of another site: says why it cannot repair in place, and the copy path works", async () => {
        // The frame's host is localhost, the page 127.0.0.1: two origins.
        suite.routes["/frame.html"] = { body: `<!DOCTYPE html><title>host</title><iframe src="${suite.origin}/" width="900" height="700"></iframe>` };
        const page = await suite.browser.newPage();
        try {
            const errors = [];
            page.on("pageerror", (error) => errors.push(error.message));
            await page.goto(`${suite.origin.replace("127.0.0.1", "localhost")}/frame.html`, { waitUntil: "load" });
            const frame = page.frames().find((each) => each.url() === `${suite.origin}/`);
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
        } finally {
            await page.close();
        }
    });
});

// The repaired copy in a real headless browser (Debian's chromium or
// firefox-esr), where the save on disk changes between its check and the
// click that downloads its copy: shorter, longer, another layout, one
// other byte at the same size and time, or deleted; and a save too large
// to keep in memory, read again whole at the click. No copy may then
// replace the newer save, and the row says why.
//
//   node copy_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead.
import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { defect, layout, runTool, save, shown, writeAt } from "./saves.mjs";
import { downloaded, noDownload, waitForRows, waitInPage } from "./browsers.mjs";
import { pageSuite, withPage } from "./pages.mjs";

const suite = await pageSuite("copy");
const { args, work } = suite;

describe(`the repaired copy in ${args.browser}`, { timeout: 180000 }, () => {
    it("a save changed or deleted on disk between the check and the click gets no copy, and its whole row says so", async () => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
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
            await (await page.$("#files")).uploadFile(...names.map((name) => path.join(dir, name)));
            await waitForRows(page, names.length);
            const buttons = await page.$$("#rows button.download");
            assert.equal(buttons.length, names.length);
            for (const [index, change] of Object.values(changes).entries()) {
                change(path.join(dir, names[index]));
                await buttons[index].click();
            }
            await waitInPage(page, () => document.querySelector("#rows button.download") === null, null, "every row to withdraw its copy");
            const rows = await page.$$eval("#rows tbody tr", (trs) => trs.map((tr) => ({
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
                    fate: gone ? `No longer there.If you moved or renamed “${name}”, choose it again where it is now.`
                        : `Changed since the check: left as it is.No copy of “${name}” is offered: it would replace the newer save. Choose it again to check it as it is now.`,
                }, name);
            }
            assert.equal(await page.evaluate(() => testing.liveURLs()), 0, "no copy's URL left alive");
            await noDownload(page, "nothing was downloaded");
        });
    });

    it("a save above 64 MiB: read again whole at the click, its copy withdrawn where it grew, shrank or changed anywhere", async () => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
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
                await (await page.$("#files")).uploadFile(file);
                await waitForRows(page, 1);
                change();
                await page.click("#rows button.download");
                if (what === "unchanged") {
                    assert.ok((await downloaded(page, name)).equals(expected), "the copy: the save with 4 at 0x2267");
                } else {
                    await waitInPage(page, () => document.querySelector("#rows button.download") === null, null, `${what}: the copy withdrawn`);
                    assert.match(await page.$eval("#rows tbody tr", (tr) => tr.textContent),
                        /No copy of “BIG\.DAT” is offered.*This save changed after it was checked, so its repaired copy was withdrawn\./, what);
                    await noDownload(page, `${what}: nothing was downloaded`);
                }
                await page.click("#clear");
                fs.rmSync(file);
            }
        });
    });
});

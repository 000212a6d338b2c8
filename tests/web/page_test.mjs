// The page itself in a real headless browser (Debian's chromium or
// firefox-esr): it reads well on a narrow screen and at 200% zoom, in
// either colour scheme, with the keyboard; it says why it cannot run, and
// offers nothing, with JavaScript off or WebAssembly missing, too old or
// forbidden by the host; and saved by the browser and opened again, it
// starts as built.
//
//   node page_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead. A case that
// needs what this browser lacks is skipped with the reason (see features
// in pages.mjs), and fails in CI only where the browser's version should
// have it.
import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { htmlName, save } from "./saves.mjs";
import { launch, waitForRows, waitInPage } from "./browsers.mjs";
import { features, pageSuite, rowsOf, withPage } from "./pages.mjs";

// Bugged saves, one named as if it were HTML.
const cases = [{ name: "SAVE1.DAT", bytes: save(9000, 2, 0) }, { name: htmlName, bytes: save(9000, 2, 0) },
    { name: "Łódź Straße ünd café.sav", bytes: save(9000, 2, 0) }];
const suite = await pageSuite("page", { cases });
const { args, inputDir, work } = suite;
// Under /host-policy/ the page comes with a host's Content-Security-Policy header.
const hostPolicies = {
    "/host-policy/self": "default-src 'self'", // no inline script at all
    "/host-policy/no-wasm": "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'",
};
for (const [url, policy] of Object.entries(hostPolicies))
    suite.routes[url] = { headers: { "content-security-policy": policy }, body: suite.pageBytes };

describe(`the page in ${args.browser}`, { timeout: 180000 }, () => {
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
        const documents = {};
        const expected = await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            const expected = await state(page);
            assert.equal(expected.menu.length, 9);

            // Served where WebAssembly is forbidden: the problem is shown.
            const forbidden = await suite.browser.newPage();
            try {
                await forbidden.goto(`${suite.origin}/host-policy/no-wasm`, { waitUntil: "load" });
                assert.ok((await state(forbidden)).shown.includes("wasm-forbidden"));
                documents["forbidden.html"] = await saved(forbidden);
            } finally {
                await forbidden.close();
            }
            // With results, a copy offered, in another language.
            await (await page.$("#files")).uploadFile(...cases.slice(0, 3).map((each) => path.join(inputDir, each.name)));
            await waitForRows(page, 3);
            await page.select("#language", "de");
            documents["results.html"] = await saved(page);
            await page.select("#language", "en"); // the choice is kept for the origin's later pages
            return expected;
        });

        for (const [name, text] of Object.entries(documents)) {
            const file = path.join(work, name);
            fs.writeFileSync(file, text);
            await withPage(suite.browser, pathToFileURL(file).href, async ({ page }) => {
                const got = await state(page);
                // From the disk, the page keeps no folder, and says so.
                assert.deepEqual(got, { ...expected, shown: expected.shown.map((id) => (id === "how-folder" ? "how-folder-unkept" : id)) }, name);
                // And it works as built: a save chosen gets its row and copy.
                await (await page.$("#files")).uploadFile(path.join(inputDir, cases[0].name));
                await waitForRows(page, 1);
                assert.deepEqual((await rowsOf(page)).map((row) => [row.status, row.download]), [["0", true]], name);
            });
        }
    });

    it("reads well at 360 pixels and at 200% zoom, and the keyboard reaches the controls", async (t) => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            const input = await page.$("#files");
            const longName = `${"long".repeat(60)}.sav`; // one word of 244 letters
            fs.copyFileSync(path.join(inputDir, cases[0].name), path.join(work, longName));
            try {
                await page.setViewport({ width: 360, height: 800 });
            } catch (error) {
                return suite.lacks(t, features.viewport, error.message);
            }
            // The saves' reads held back: as cards, rows still being checked
            // show no empty lines.
            await page.evaluate(() => {
                const arrayBuffer = Blob.prototype.arrayBuffer;
                const held = new Promise((resolve) => (globalThis.release = resolve));
                Blob.prototype.arrayBuffer = async function () {
                    await held;
                    return arrayBuffer.call(this);
                };
            });
            await input.uploadFile(path.join(inputDir, cases[0].name), path.join(inputDir, htmlName), path.join(work, longName));
            const checking = await waitInPage(page, () => {
                const tds = Array.from(document.querySelectorAll("#rows td"));
                return tds.length === 12 && tds.filter((td) => td.checkVisibility()).map((td) => td.textContent);
            }, null, "three rows being checked");
            assert.deepEqual(checking, [cases[0].name, htmlName, longName].flatMap((name) => [name, "Checking…"]));
            await page.evaluate(() => globalThis.release());
            await waitForRows(page, 3);
            // 1280 pixels at 200% zoom lay out as 640.
            for (const width of [360, 640]) {
                try {
                    await page.setViewport({ width, height: 800 });
                } catch (error) {
                    return suite.lacks(t, features.viewport, error.message);
                }
                const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
                assert.equal(overflow, 0, `no sideways scrolling at ${width} pixels`);
            }
            const summary = await page.$eval("#announce", (live) => [live.getAttribute("aria-live"), live.textContent]);
            assert.deepEqual(summary, ["polite", "3 saves checked: 3 repaired copies ready to download. The results are in the table."]);
            // Light and dark follow the system (the style applied: its CSP hash holds).
            // Firefox over WebDriver BiDi cannot switch the scheme: it shows the light one.
            const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
            if (args.browser === "chromium") {
                await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
                assert.equal(await background(), "rgb(21, 23, 24)");
                await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
            }
            assert.equal(await background(), "rgb(253, 253, 251)");
            // The picker exists in Chromium only; elsewhere no button promises it.
            const inPlaceShown = await page.$eval("#in-place", (button) => !button.hidden);
            assert.equal(inPlaceShown, args.browser === "chromium");
            const labelled = await page.$eval("#files", (field) => field.labels.length);
            assert.equal(labelled, 1);
            const focused = [];
            await page.click("h1"); // the focus was moved to the results
            for (const press of [1, 2]) {
                await page.keyboard.press("Tab");
                focused.push(await page.evaluate(() => document.activeElement.id));
            }
            assert.deepEqual(focused, ["language", args.browser === "chromium" ? "in-place" : "files"], "Tab reaches the language menu, then the main way to choose");
        });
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
            const url = `${suite.origin}/host-policy/${where}`;
            const page = await suite.browser.newPage();
            try {
                await page.goto(url, { waitUntil: "load" });
                assert.deepEqual(await state(page), { problems: [expected], offers: [] }, where);
            } finally {
                await page.close();
            }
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
            await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
                assert.deepEqual(await state(page), { problems: [expected], offers: [] }, where);
            }, { before });
        }
        // JavaScript off: Chromium turns it off for one page, Firefox (over
        // WebDriver BiDi) only by a preference, in a browser of its own.
        let withoutScript = null;
        let page = await suite.browser.newPage();
        try {
            await page.setJavaScriptEnabled(false);
        } catch (error) {
            await page.close();
            if (args.browser !== "firefox")
                return suite.lacks(t, features.noScript, error.message.split("\n")[0]);
            withoutScript = await launch(args.browser, work, { script: false });
            page = await withoutScript.newPage();
        }
        try {
            await page.goto(`${suite.origin}/`, { waitUntil: "load" });
            assert.equal(await page.evaluate(() => typeof tovra), "undefined", "the page's script did not run");
            assert.deepEqual(await state(page), { problems: ["needs-script"], offers: [] }, "JavaScript off");
        } finally {
            await page.close();
            if (withoutScript !== null)
                await withoutScript.close();
        }
    });
});

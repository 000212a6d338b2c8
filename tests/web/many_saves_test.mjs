// Many saves chosen at once in a real headless browser (Debian's
// chromium or firefox-esr): a row each, each with its own save's result as
// the console tool gives it, in the order chosen, all gone when cleared.
//
//   node many_saves_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead.
import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { save, shown } from "./saves.mjs";
import { waitForRows } from "./browsers.mjs";
import { checkClear, pageSuite, rowsOf, withPage } from "./pages.mjs";

// A bugged save and a healthy one.
const cases = [{ name: "SAVE1.DAT", bytes: save(9000, 2, 0) }, { name: "healthy.sav", bytes: save(9000, 2, 4) }];
const suite = await pageSuite("many-saves", { cases });
const { args, work } = suite;

describe(`many saves in ${args.browser}`, { timeout: 180000 }, () => {
    it("many saves chosen at once: a row each, each with its own save's result, in the order chosen, all gone when cleared", async () => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            const dir = path.join(work, "many");
            fs.mkdirSync(dir, { recursive: true });
            // Bugged and healthy saves in turn, past a few hundred rows.
            const [bugged, healthy] = [cases[0], cases.find((each) => each.name === "healthy.sav")];
            const many = Array.from({ length: 250 }, (unused, index) => ({ name: `SAVE${index}.DAT`, like: index % 3 === 0 ? healthy : bugged }));
            for (const each of many)
                fs.writeFileSync(path.join(dir, each.name), each.like.bytes);
            await (await page.$("#files")).uploadFile(...many.map((each) => path.join(dir, each.name)));
            await waitForRows(page, many.length);
            const rows = await rowsOf(page);
            assert.deepEqual(rows.map((row) => row.cells.slice(0, 3).join(" ")),
                many.map((each) => `${each.name} ${shown(each.like.tool.message)} ${each.like.tool.status}`));
            await checkClear(page);
            // A later choice starts the rows afresh.
            await (await page.$("#files")).uploadFile(path.join(dir, many[1].name));
            await waitForRows(page, 1);
            assert.equal((await rowsOf(page))[0].cells[0], many[1].name);
            fs.rmSync(dir, { recursive: true });
        });
    });
});

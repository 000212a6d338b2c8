// The released page, opened from the disk in one browser: a bugged save
// chosen in its file input must come back as a repaired download under its
// own name, every other byte as it was.
//
//   node check_page.mjs --browser chromium|firefox --page tovra-VERSION.html --save SAVE1.DAT
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { downloaded, launch, missing, waitForRows } from "./browsers.mjs";

const { values: args } = parseArgs({
    options: { browser: { type: "string" }, page: { type: "string" }, save: { type: "string" } },
});

function fail(why) {
    console.error(`check_page (${args.browser}): ${why}`);
    process.exit(1);
}

const reason = await missing(args.browser);
if (reason)
    fail(reason);
const original = fs.readFileSync(args.save);
const expected = Buffer.from(original);
expected[0x2267] = 4;

const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-check-"));
const browser = await launch(args.browser, downloads);
try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(path.resolve(args.page)).href);
    await (await page.$("#files")).uploadFile(path.resolve(args.save));
    await waitForRows(page, 1);
    const cells = await page.$$eval("#rows td.message, #rows td.status", (tds) => tds.map((td) => (td.querySelector("samp") ?? td).textContent));
    if (cells[0] !== "'Welcome Back' bug fixed!" || cells[1] !== "0")
        fail(`the page said: ${cells.join(" | ")}`);
    await page.click("#rows button.download");
    const name = path.basename(args.save);
    const got = await downloaded(page, name);
    if (!got.equals(expected))
        fail(`the downloaded ${name} is not the save with 4 at 0x2267`);
    if (!fs.readFileSync(args.save).equals(original))
        fail(`the chosen save itself changed`);
} finally {
    await browser.close();
    fs.rmSync(downloads, { recursive: true, force: true });
}

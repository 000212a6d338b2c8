// How long the page takes to check a save, in headless Chromium from the
// disk: tovra.repair on each file given, the median of 25 runs after 5 to
// warm up. Prints one line a file: its size and the milliseconds.
//
//   node bench_page.mjs --page tovra.html FILE...
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { launch, missing } from "./browsers.mjs";

const { values: args, positionals: files } = parseArgs({
    options: { page: { type: "string" } },
    allowPositionals: true,
});
const reason = await missing("chromium");
if (reason) {
    console.error(`bench_page: ${reason}`);
    process.exit(1);
}

const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-bench-"));
const browser = await launch("chromium", downloads);
try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(path.resolve(args.page)).href);
    for (const file of files) {
        // A file input of the benchmark's own, so the page's rows stay out of it.
        const input = await page.evaluateHandle(() => document.body.appendChild(document.createElement("input")));
        await input.evaluate((element) => { element.type = "file"; });
        await input.uploadFile(path.resolve(file));
        const ms = await input.evaluate(async (element) => {
            const times = [];
            for (let run = 0; run < 30; ++run) {
                const start = performance.now();
                await tovra.repair(element.files[0]);
                times.push(performance.now() - start);
            }
            const measured = times.slice(5).sort((a, b) => a - b);
            return measured[Math.floor(measured.length / 2)];
        });
        await input.evaluate((element) => element.remove());
        console.log(`${fs.statSync(file).size} ${ms.toFixed(2)}`);
    }
} finally {
    await browser.close();
    fs.rmSync(downloads, { recursive: true, force: true });
}

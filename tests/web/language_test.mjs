// The page in each of its languages, in a real headless browser started
// with that language alone: the page speaks it (and nothing of its own in
// English), the repair is the same as in English, the language menu
// switches it at once with the results kept, it reads at 320 pixels and
// at 200% zoom, and axe-core finds nothing in either colour scheme.
//
//   node language_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --lang src/web/lang --out DIR
//
// Leaves a screenshot of each language at 320 pixels in DIR. Exits 77
// (skipped) with the reason where a browser or the npm packages are
// missing; where CI is set, that is a failure instead. A case that needs
// what this browser lacks (a viewport set by the driver) is skipped with
// the reason, and fails in CI only where the browser's version should
// have it.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { chromiumSandbox, driverFeatures, lacks, launch, scratchFolders, suiteArgs, waitForDownload, waitForRows, waitInPage } from "./browsers.mjs";
import { chooseFolderFiles, makeFolder, openPage, rowsOf, servePage, stubFolderPicker, stubPicker } from "./pages.mjs";
import { layout, runTool, save, shown } from "./saves.mjs";

const args = await suiteArgs("lang");

// Every language's words, as the page has them.
const words = Object.fromEntries(fs.readdirSync(args.lang).filter((file) => file.endsWith(".json"))
    .map((file) => [path.basename(file, ".json"), JSON.parse(fs.readFileSync(path.join(args.lang, file), "utf8"))]));
const languages = Object.keys(words);
// The browser's own language for each: a regional one where the page has
// only the language, so that the fallback is seen in a real browser too.
const browserLanguage = { en: "en-US", de: "de-AT", es: "es-MX" };

// One save of each outcome the page shows a player.
const cases = [
    { name: "SAVE1.DAT", bytes: save(9000, 2, 0) },
    { name: "healthy.sav", bytes: save(9000, 2, 4) },
    { name: "tiny.sav", bytes: save(100) },
    { name: "odd-value.sav", bytes: save(9000, 2, 13) },
];
for (const each of cases)
    each.tool = runTool(args.tool, each.name, each.bytes);

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const outDir = path.resolve(args.out);
const { work, downloads, inputDir } = scratchFolders(`tovra-languages-${args.browser}-`, cases);

let origin;
const fileUrl = pathToFileURL(path.resolve(args.page)).href;

let server;

before(async () => {
    server = await servePage(fs.readFileSync(args.page));
    origin = server.origin;
    fs.mkdirSync(outDir, { recursive: true });
    if (args.browser === "chromium")
        console.log(`# chromium runs ${chromiumSandbox().said}`);
});

after(() => {
    server?.close();
    fs.rmSync(work, { recursive: true, force: true });
});

// The texts of its own that the page shows (its title, every visible text
// and the announcement for screen readers), leaving out what it shows as
// it is: the tool's messages, the saves' names, the languages' names in the
// menu, statuses, and what is marked as not to be translated.
async function ownTexts(page) {
    return page.evaluate(() => {
        const texts = [document.title];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
            const element = node.parentElement;
            const text = node.textContent.trim();
            if (text === "" || /^\d+$/.test(text) || element.closest("samp, .name, select, [translate=no], script, style"))
                continue;
            if (element.checkVisibility())
                texts.push(text);
        }
        return texts;
    });
}

// Chooses the cases in the file input: each row is the tool's own, every
// repaired copy downloads as the tool leaves the save.
async function chooseSaves(page) {
    await (await page.$("#files")).uploadFile(...cases.map((each) => path.join(inputDir, each.name)));
    await waitForRows(page, cases.length);
    const rows = await rowsOf(page);
    assert.deepEqual(rows.map((row) => [row.name, row.message, row.messageLang, row.status, row.download]),
        cases.map((each) => [each.name, shown(each.tool.message), "en", String(each.tool.status),
            each.tool.status === 0]));
    const links = await page.$$("#rows button.download");
    assert.equal(links.length, 1);
    await links[0].click();
    const got = await waitForDownload(downloads, cases[0].name);
    assert.ok(got.equals(cases[0].tool.after), "the downloaded copy is the tool's repair");
    fs.rmSync(path.join(downloads, cases[0].name));
    return rowsOf(page); // the copy's row now says where it went
}

// English lines of the page's own that the page in language still shows
// (words that language has too, such as "Status", aside; a sentence the
// same in both is one left untranslated).
function englishLeft(texts, language, englishTexts) {
    const own = new Set(Object.values(words[language]).flatMap((entry) => (typeof entry === "object" ? Object.values(entry) : [entry]))
        .map((text) => text.trim()).filter((text) => !text.includes(" ")));
    return texts.filter((text) => englishTexts.has(text) && !own.has(text));
}

// No element sticks out of the window or out of its own box sideways,
// and the page does not scroll sideways.
async function cutOff(page) {
    return page.evaluate(() => {
        const width = document.documentElement.clientWidth;
        const found = [];
        if (document.documentElement.scrollWidth > width)
            found.push(`the page scrolls sideways (${document.documentElement.scrollWidth} > ${width})`);
        for (const element of document.body.querySelectorAll("*")) {
            if (!element.checkVisibility() || element.closest(".visually-hidden, thead"))
                continue;
            const box = element.getBoundingClientRect();
            if (box.left < -0.5 || box.right > width + 0.5)
                found.push(`${element.localName}#${element.id}.${element.className} spans ${box.left}..${box.right} of ${width}`);
            if (element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX !== "visible")
                found.push(`${element.localName}#${element.id} cuts off its content`);
        }
        return found;
    });
}

// axe-core's rules on the page as it is now. Its source goes in as the
// test's own script, which the page's Content-Security-Policy lets run.
async function axeViolations(page) {
    if (!(await page.evaluate(() => typeof axe !== "undefined")))
        await page.evaluate(axeSource);
    return page.evaluate(async () => {
        const results = await axe.run(document, { resultTypes: ["violations"] });
        return results.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
    });
}

const scheme = (page, value) => page.emulateMediaFeatures([{ name: "prefers-color-scheme", value }]);

describe(`the page's languages in ${args.browser}`, { timeout: 580000 }, () => {
    it("every plural entry has each form its language's counts take", () => {
        for (const [language, table] of Object.entries(words)) {
            const rules = new Intl.PluralRules(language);
            for (const [key, entry] of Object.entries(table)) {
                if (typeof entry !== "object" || Object.keys(entry).length === 1)
                    continue; // a text, or one that reads the same for every count
                for (let count = 0; count <= 1000; ++count)
                    assert.ok(rules.select(count) in entry, `${language}: "${key}" has no "${rules.select(count)}" form, for ${count}`);
            }
        }
    });

    // English first: what it shows is what no other language may show.
    const englishTexts = new Set();
    for (const language of ["en", ...languages.filter((tag) => tag !== "en")]) {
        it(`${language}: over http and from file://, in the browser's language; the menu switches it`, async () => {
            const browser = await launch(args.browser, downloads, { language: browserLanguage[language] ?? language });
            try {
                for (const url of [`${origin}/`, fileUrl]) {
                    const { page, problems } = await openPage(browser, url);
                    assert.equal(await page.$eval("html", (html) => html.lang), language, url);
                    const rows = await chooseSaves(page);
                    const texts = await ownTexts(page);
                    if (language === "en")
                        texts.forEach((text) => englishTexts.add(text));
                    else
                        assert.deepEqual(englishLeft(texts, language, englishTexts), [], `${url}: English still shown`);

                    // Another language at once, the results kept; then back.
                    const other = language === "en" ? "ru" : "en";
                    await page.select("#language", other);
                    assert.equal(await page.$eval("html", (html) => html.lang), other);
                    const switched = await rowsOf(page);
                    assert.deepEqual(switched.map((row) => [row.name, row.message, row.status, row.download]),
                        rows.map((row) => [row.name, row.message, row.status, row.download]), "the results are kept");
                    assert.notDeepEqual(switched.map((row) => row.means), rows.map((row) => row.means));
                    assert.equal(await page.title(), words[other].title);
                    await page.select("#language", language);
                    assert.deepEqual(await rowsOf(page), rows, "back to the first language, the rows read as before");
                    assert.deepEqual(problems, [], url);
                    await page.close();
                }

                // Accessibility, with the results shown.
                const { page, problems } = await openPage(browser, `${origin}/`);
                await chooseSaves(page);
                // Firefox over WebDriver BiDi cannot switch the scheme: its
                // dark one is checked below, in a browser started dark.
                for (const value of args.browser === "chromium" ? ["light", "dark"] : ["light"]) {
                    if (args.browser === "chromium")
                        await scheme(page, value);
                    assert.deepEqual(await axeViolations(page), [], `axe-core, ${value}`);
                }
                assert.deepEqual(problems, []);
                await page.close();
            } finally {
                await browser.close();
            }
        });
    }

    it("every language reads at 320 pixels and at 200% zoom, with the results shown", async (t) => {
        const browser = await launch(args.browser, downloads);
        try {
            const { page, problems } = await openPage(browser, `${origin}/`);
            const driver = { name: args.browser, version: (await browser.version()).replace(/^[^/]*\//, "") };
            await chooseSaves(page);
            try {
                await page.setViewport({ width: 320, height: 900 });
            } catch (error) {
                return lacks(t, driver, driverFeatures.viewport, error.message);
            }
            for (const language of languages) {
                await page.select("#language", language);
                for (const width of [320, 640]) { // 640: 1280 at 200%
                    await page.setViewport({ width, height: 900 });
                    assert.deepEqual(await cutOff(page), [], `${language} at ${width} pixels`);
                    if (width === 320) {
                        await page.screenshot({ path: path.join(outDir, `screenshot-${args.browser}-${language}-320.png`), fullPage: true });
                        // Each card line's label, with its language's own
                        // separator: French puts a no-break space before the colon.
                        const labels = await page.$eval("#rows tbody tr", (tr) => Array.from(tr.cells, (td) => {
                            const before = getComputedStyle(td, "::before").content;
                            return before.startsWith("attr(") ? JSON.stringify(td.dataset.label) : before; // Firefox does not resolve it here
                        }));
                        const separator = language === "fr" ? "\u00a0: " : ": ";
                        assert.deepEqual(labels, ["save", "fate", "message", "status"].map((key) => JSON.stringify(`${words[language][key]}${separator}`)),
                            language);
                    }
                }
            }
            assert.deepEqual(problems, []);
        } finally {
            await browser.close();
        }
    });

    if (args.browser === "firefox") {
        it("every language in the dark colour scheme: axe-core finds nothing", async () => {
            const browser = await launch(args.browser, downloads, { dark: true });
            try {
                const { page, problems } = await openPage(browser, `${origin}/`);
                assert.equal(await page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches), true);
                await chooseSaves(page);
                for (const language of languages) {
                    await page.select("#language", language);
                    assert.deepEqual(await axeViolations(page), [], language);
                }
                assert.deepEqual(problems, []);
            } finally {
                await browser.close();
            }
        });
    }

    // The picker's saves can be written from the page in Chromium alone.
    if (args.browser === "chromium") {
        it("in place, in each language: the saves waiting for Allow, its count, a refusal's copy", async () => {
            const browser = await launch(args.browser, downloads);
            try {
                const { page, problems } = await openPage(browser, `${origin}/`, stubPicker);
                const allowThree = {
                    en: "Allow editing these 3 saves and repair them",
                    pl: "Zezwól na zmiany w 3 zapisach i napraw je",
                    ru: "Разрешить изменить 3 сохранения и исправить их",
                };
                const message = shown(cases[0].tool.message);
                const english = new Set();
                for (const language of ["en", ...languages.filter((tag) => tag !== "en")]) {
                    await page.select("#language", language);
                    await page.evaluate(async (base64) => {
                        const asking = (name, request) => testing.asking(name, base64, { query: "prompt", request });
                        const first = await asking("A.DAT", "granted");
                        globalThis.picks.push([first, await asking("B.DAT", "granted"), await asking("REFUSED.DAT", "denied")]);
                        // The rows while the browser's own question is up.
                        const request = first.requestPermission;
                        first.requestPermission = async (options) => {
                            globalThis.duringQuestion = Array.from(document.querySelectorAll("#rows .means"), (means) => means.textContent);
                            return request(options);
                        };
                    }, cases[0].bytes.toString("base64"));
                    await page.click("#in-place");
                    await waitInPage(page, () => !document.getElementById("allow").hidden, null, "the Allow button");
                    const allow = await page.$eval("#allow-button", (button) => button.textContent);
                    if (language in allowThree)
                        assert.equal(allow, allowThree[language]);
                    assert.deepEqual((await rowsOf(page)).map((row) => [row.message, row.means]), Array(3).fill(["", words[language].waitingAllow]));
                    const waiting = await ownTexts(page);
                    await page.click("#allow-button");
                    await waitForRows(page, 3);
                    assert.deepEqual(await page.evaluate(() => globalThis.duringQuestion), Array(3).fill(words[language].asking), language);
                    assert.deepEqual((await rowsOf(page)).map((row) => [row.name, row.message, row.status, row.download]),
                        [["A.DAT", message, "0", false], ["B.DAT", message, "0", false], ["REFUSED.DAT", message, "0", true]]);
                    const texts = [...waiting, ...(await ownTexts(page))];
                    if (language === "en")
                        texts.forEach((text) => english.add(text));
                    else
                        assert.deepEqual(englishLeft(texts, language, english), [], `${language}: English still shown`);
                    await page.click("#clear");
                }
                assert.deepEqual(problems, []);
            } finally {
                await browser.close();
            }
        });
    }

    // A folder of the cases, a file that is no save, and a subfolder.
    const folder = [...cases.map((each) => ({ path: each.name, bytes: each.bytes })),
        { path: "readme.txt", bytes: Buffer.from("notes\n") }, { path: "slot1/SAVE2.DAT", bytes: cases[0].bytes }];
    it("the saves folder in each language: its controls, the other files' count and the summary, no English left; axe-core finds nothing", async () => {
        const browser = await launch(args.browser, downloads);
        try {
            const { page, problems } = await openPage(browser, `${origin}/`, args.browser === "chromium" ? stubFolderPicker : null);
            if (args.browser === "chromium") {
                await makeFolder(page, "game", folder);
                await page.evaluate(() => folderPicks.push("game"));
                await page.click("#folder");
                // The summary comes once every save is checked, Allow
                // with it where some wait for it.
                await waitInPage(page, () => document.getElementById("announce").textContent !== "", null, "the folder's saves checked");
                if (await page.$eval("#allow", (allow) => allow.checkVisibility()))
                    await page.click("#allow-button");
            } else {
                for (const each of folder) {
                    fs.mkdirSync(path.dirname(path.join(work, "game", each.path)), { recursive: true });
                    fs.writeFileSync(path.join(work, "game", each.path), each.bytes);
                }
                await chooseFolderFiles(page, work, "game", folder.map((each) => each.path));
            }
            const saves = folder.filter((each) => each.bytes.length > layout && each.bytes[layout] === 2);
            await waitForRows(page, saves.length);
            await page.click("#others summary"); // the list of other files open
            const english = new Set();
            for (const language of ["en", ...languages.filter((tag) => tag !== "en")]) {
                await page.select("#language", language);
                const texts = await ownTexts(page);
                if (language === "en") {
                    texts.forEach((text) => english.add(text));
                    assert.ok(texts.includes(`${folder.length - saves.length} other files are not saves of this game`), texts.join(" | "));
                } else
                    assert.deepEqual(englishLeft(texts, language, english), [], `${language}: English still shown`);
                assert.deepEqual(await axeViolations(page), [], `${language}: axe-core`);
            }
            assert.deepEqual(problems, []);
        } finally {
            await browser.close();
        }
    });

    it("a copy withdrawn, in each language: the save changed or gone, and nothing says fixed or download", async () => {
        const browser = await launch(args.browser, downloads);
        try {
            const { page, problems } = await openPage(browser, `${origin}/`);
            const dir = path.join(work, "withdrawn");
            fs.mkdirSync(dir);
            const english = new Set();
            for (const language of ["en", ...languages.filter((tag) => tag !== "en")]) {
                await page.select("#language", language);
                const names = ["CHANGED.DAT", "GONE.DAT"].map((name) => path.join(dir, name));
                for (const name of names)
                    fs.writeFileSync(name, cases[0].bytes);
                await (await page.$("#files")).uploadFile(...names);
                await waitForRows(page, names.length);
                fs.appendFileSync(names[0], "more");
                fs.rmSync(names[1]);
                for (const button of await page.$$("#rows button.download"))
                    await button.click();
                await waitInPage(page, () => document.querySelector("#rows button.download") === null, null, "both copies withdrawn");
                assert.deepEqual((await rowsOf(page)).map((row) => row.means), [words[language].meansChanged, words[language].meansGone], language);
                const texts = await ownTexts(page);
                if (language === "en")
                    texts.forEach((text) => english.add(text));
                else
                    assert.deepEqual(englishLeft(texts, language, english), [], `${language}: English still shown`);
                for (const key of ["meansFixedCopy", "download"])
                    assert.ok(!texts.includes(words[language][key]), `${language}: no "${key}" left`);
                await page.click("#clear");
                fs.rmSync(names[0]);
            }
            assert.deepEqual(problems, []);
        } finally {
            await browser.close();
        }
    });

    it("counts take their language's forms: Polish and Russian have three, Portuguese and French no count of none", async () => {
        const browser = await launch(args.browser, downloads);
        try {
            const { page, problems } = await openPage(browser, `${origin}/`);
            const dir = path.join(work, "counts");
            fs.mkdirSync(dir);
            const names = Array.from({ length: 22 }, (unused, index) => `save-${index + 1}.sav`);
            for (const name of names)
                fs.writeFileSync(path.join(dir, name), cases[0].bytes);
            // Portuguese puts 0 with 1 and French 0 and 1 together: a
            // summary that said "0 corrigido" would read wrong.
            const expected = {
                en: ["1 save checked: 1 repaired copy ready to download", "2 saves checked: 2 repaired copies ready to download",
                    "5 saves checked: 5 repaired copies ready to download", "22 saves checked: 22 repaired copies ready to download"],
                pl: ["Sprawdzono 1 zapis: 1 naprawiona kopia gotowa do pobrania", "Sprawdzono 2 zapisy: 2 naprawione kopie gotowe do pobrania",
                    "Sprawdzono 5 zapisów: 5 naprawionych kopii gotowych do pobrania", "Sprawdzono 22 zapisy: 22 naprawione kopie gotowe do pobrania"],
                ru: ["Проверено 1 сохранение: 1 исправленная копия готова к скачиванию", "Проверено 2 сохранения: 2 исправленные копии готовы к скачиванию",
                    "Проверено 5 сохранений: 5 исправленных копий готовы к скачиванию", "Проверено 22 сохранения: 22 исправленные копии готовы к скачиванию"],
                fr: ["1 sauvegarde vérifiée : 1 copie réparée prête à télécharger", "2 sauvegardes vérifiées : 2 copies réparées prêtes à télécharger",
                    "5 sauvegardes vérifiées : 5 copies réparées prêtes à télécharger", "22 sauvegardes vérifiées : 22 copies réparées prêtes à télécharger"],
                "pt-BR": ["1 save verificado: 1 cópia corrigida pronta para baixar", "2 saves verificados: 2 cópias corrigidas prontas para baixar",
                    "5 saves verificados: 5 cópias corrigidas prontas para baixar", "22 saves verificados: 22 cópias corrigidas prontas para baixar"],
            };
            for (const [language, summaries] of Object.entries(expected)) {
                await page.select("#language", language);
                for (const [index, count] of [1, 2, 5, 22].entries()) {
                    await (await page.$("#files")).uploadFile(...names.slice(0, count).map((name) => path.join(dir, name)));
                    await waitForRows(page, count);
                    const summary = await page.$eval("#announce", (live) => live.textContent);
                    assert.ok(summary.startsWith(`${summaries[index]}. `), `${language}, ${count}: ${summary}`);
                    await page.click("#clear");
                }
            }
            assert.deepEqual(problems, []);
        } finally {
            await browser.close();
        }
    });

    it("without JavaScript, the notice says so in every language", async () => {
        // Chromium turns the script off for one page, Firefox for the browser.
        const browser = await launch(args.browser, downloads, { script: args.browser !== "firefox" });
        try {
            const page = await browser.newPage();
            if (args.browser === "chromium")
                await page.setJavaScriptEnabled(false);
            await page.goto(`${origin}/`, { waitUntil: "load" });
            const notice = await page.evaluate(() => Array.from(document.querySelectorAll("#needs-script p"))
                .filter((paragraph) => paragraph.checkVisibility()).map((paragraph) => [paragraph.lang, paragraph.textContent]));
            assert.deepEqual(notice.sort(), languages.map((language) => [language, words[language].needsScript]).sort());
        } finally {
            await browser.close();
        }
    });

    it("a regional language falls back to its language, and the player's choice is kept", async () => {
        const browser = await launch(args.browser, downloads);
        try {
            const table = [
                [["de-AT"], "de"], [["pt-PT"], "pt-BR"], [["pt-BR"], "pt-BR"], [["ja", "fr-CA", "de"], "fr"],
                [["EN-gb"], "en"], [["ja", "zh-Hans"], "en"], [["nl-BE", "en"], "nl"], [["ru-UA"], "ru"],
            ];
            for (const [wanted, language] of table) {
                const { page, problems } = await openPage(browser, `${origin}/`, (wanted) => {
                    Object.defineProperty(Navigator.prototype, "languages", { get: () => wanted });
                }, wanted);
                assert.equal(await page.$eval("html", (html) => html.lang), language, wanted.join(", "));
                await page.close();
            }
            // A choice made in the menu wins over the browser's languages on
            // a later visit; it stays in this browser (no request goes out).
            const { page, problems } = await openPage(browser, `${origin}/`);
            await page.select("#language", "pl");
            await page.reload({ waitUntil: "load" });
            assert.equal(await page.$eval("html", (html) => html.lang), "pl");
            assert.equal(await page.$eval("#language", (menu) => menu.value), "pl");
            assert.deepEqual(problems, []);
            await page.close();
        } finally {
            await browser.close();
        }
    });
});

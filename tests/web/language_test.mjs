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
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { downloaded, driverFeatures, waitForRows } from "./browsers.mjs";
import { axeViolations, englishLeft, languageCases, ownTexts, readWords } from "./languages.mjs";
import { pageSuite, rowsOf, withBrowser, withPage } from "./pages.mjs";
import { shown } from "./saves.mjs";

const cases = languageCases();
// Each case starts a browser of its own, in its language.
const suite = await pageSuite("language", { cases, more: ["lang"], ownBrowsers: true });
const { args, fileUrl, inputDir } = suite;

const words = readWords(args.lang);
const languages = Object.keys(words);
// The browser's own language for each: a regional one where the page has
// only the language, so that the fallback is seen in a real browser too.
const browserLanguage = { en: "en-US", de: "de-AT", es: "es-MX" };

const outDir = path.resolve(args.out);
fs.mkdirSync(outDir, { recursive: true });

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
    assert.ok((await downloaded(page, cases[0].name)).equals(cases[0].tool.after), "the downloaded copy is the tool's repair");
    return rowsOf(page); // the copy's row now says where it went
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
            await withBrowser(suite, async (browser) => {
                for (const url of [`${suite.origin}/`, fileUrl]) {
                    await withPage(browser, url, async ({ page }) => {
                        assert.equal(await page.$eval("html", (html) => html.lang), language, url);
                        const rows = await chooseSaves(page);
                        const texts = await ownTexts(page);
                        if (language === "en")
                            texts.forEach((text) => englishTexts.add(text));
                        else
                            assert.deepEqual(englishLeft(words, texts, language, englishTexts), [], `${url}: English still shown`);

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
                    });
                }

                // Accessibility, with the results shown.
                await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                    await chooseSaves(page);
                    // Firefox over WebDriver BiDi cannot switch the scheme: its
                    // dark one is checked below, in a browser started dark.
                    for (const value of args.browser === "chromium" ? ["light", "dark"] : ["light"]) {
                        if (args.browser === "chromium")
                            await scheme(page, value);
                        assert.deepEqual(await axeViolations(page), [], `axe-core, ${value}`);
                    }
                });
            }, { language: browserLanguage[language] ?? language });
        });
    }

    it("every language reads at 320 pixels and at 200% zoom, with the results shown", async (t) => {
        await withBrowser(suite, async (browser) => {
            await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                await chooseSaves(page);
                try {
                    await page.setViewport({ width: 320, height: 900 });
                } catch (error) {
                    return suite.lacks(t, driverFeatures.viewport, error.message);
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
            });
        });
    });

    if (args.browser === "firefox") {
        it("every language in the dark colour scheme: axe-core finds nothing", async () => {
            await withBrowser(suite, async (browser) => {
                await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                    assert.equal(await page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches), true);
                    await chooseSaves(page);
                    for (const language of languages) {
                        await page.select("#language", language);
                        assert.deepEqual(await axeViolations(page), [], language);
                    }
                });
            }, { dark: true });
        });
    }


    it("without JavaScript, the notice says so in every language", async () => {
        // Chromium turns the script off for one page, Firefox for the browser.
        await withBrowser(suite, async (browser) => {
            const page = await browser.newPage();
            if (args.browser === "chromium")
                await page.setJavaScriptEnabled(false);
            await page.goto(`${suite.origin}/`, { waitUntil: "load" });
            const notice = await page.evaluate(() => Array.from(document.querySelectorAll("#needs-script p"))
                .filter((paragraph) => paragraph.checkVisibility()).map((paragraph) => [paragraph.lang, paragraph.textContent]));
            assert.deepEqual(notice.sort(), languages.map((language) => [language, words[language].needsScript]).sort());
        }, { script: args.browser !== "firefox" });
    });

    it("a regional language falls back to its language, and the player's choice is kept", async () => {
        await withBrowser(suite, async (browser) => {
            const table = [
                [["de-AT"], "de"], [["pt-PT"], "pt-BR"], [["pt-BR"], "pt-BR"], [["ja", "fr-CA", "de"], "fr"],
                [["EN-gb"], "en"], [["ja", "zh-Hans"], "en"], [["nl-BE", "en"], "nl"], [["ru-UA"], "ru"],
            ];
            for (const [wanted, language] of table) {
                const asked = (wanted) => Object.defineProperty(Navigator.prototype, "languages", { get: () => wanted });
                await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                    assert.equal(await page.$eval("html", (html) => html.lang), language, wanted.join(", "));
                }, { before: asked, args: [wanted] });
            }
            // A choice made in the menu wins over the browser's languages on
            // a later visit; it stays in this browser (no request goes out).
            await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                await page.select("#language", "pl");
                await page.reload({ waitUntil: "load" });
                assert.equal(await page.$eval("html", (html) => html.lang), "pl");
                assert.equal(await page.$eval("#language", (menu) => menu.value), "pl");
            }, { loads: 2 });
        });
    });
});

// What the language suites share: their saves, the page's words in each
// language, the texts of its own that the page shows, which of them are
// still English, and what axe-core finds.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { save } from "./saves.mjs";

// One save of each outcome the page shows a player.
export const languageCases = () => [
    { name: "SAVE1.DAT", bytes: save(9000, 2, 0) },
    { name: "healthy.sav", bytes: save(9000, 2, 4) },
    { name: "tiny.sav", bytes: save(100) },
    { name: "odd-value.sav", bytes: save(9000, 2, 13) },
];

// Every language's words in the folder dir, as the page has them, by tag.
export const readWords = (dir) => Object.fromEntries(fs.readdirSync(dir).filter((file) => file.endsWith(".json"))
    .map((file) => [path.basename(file, ".json"), JSON.parse(fs.readFileSync(path.join(dir, file), "utf8"))]));

// The texts of its own that the page shows (its title, every visible text
// and the announcement for screen readers), leaving out what it shows as
// it is: the tool's messages, the saves' names, the languages' names in the
// menu, statuses, what is marked as not to be translated, and what holds
// no letter (a count, the quote that closes a name).
export async function ownTexts(page) {
    return page.evaluate(() => {
        const texts = [document.title];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
            const element = node.parentElement;
            const text = node.textContent.trim();
            if (!/\p{L}/u.test(text) || element.closest("samp, .name, select, [translate=no], script, style"))
                continue;
            if (element.checkVisibility())
                texts.push(text);
        }
        return texts;
    });
}

// English lines of the page's own that the page in language still shows
// (words that language has too, such as "Status", aside; a sentence the
// same in both is one left untranslated).
export function englishLeft(words, texts, language, englishTexts) {
    const own = new Set(Object.values(words[language]).flatMap((entry) => (typeof entry === "object" ? Object.values(entry) : [entry]))
        .map((text) => text.trim()).filter((text) => !text.includes(" ")));
    return texts.filter((text) => englishTexts.has(text) && !own.has(text));
}

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// axe-core's rules on the page as it is now. Its source goes in as the
// test's own script, which the page's Content-Security-Policy lets run.
export async function axeViolations(page) {
    if (!(await page.evaluate(() => typeof axe !== "undefined")))
        await page.evaluate(axeSource);
    return page.evaluate(async () => {
        const results = await axe.run(document, { resultTypes: ["violations"] });
        return results.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
    });
}

// What both page benchmarks share outside the page: the saves they
// choose, and the lines they print, as bench/run reads them: for
// --many, "COUNT MS GAP" for each count of saves chosen at once; for
// --click, "SIZE MS" for the click on that save's copy.
import fs from "node:fs";
import path from "node:path";
import { save } from "./saves.mjs";

// count bugged saves in a folder of their own under work: {dir, names}.
export function manySaves(work, count) {
    const dir = path.join(work, `saves-${count}`);
    fs.mkdirSync(dir);
    const bytes = save(9000, 2, 0);
    const names = Array.from({ length: count }, (unused, index) => path.join(dir, `SAVE${index}.DAT`));
    for (const name of names)
        fs.writeFileSync(name, bytes);
    return { dir, names };
}

// Prints what args asks for, measured by checkMany(count) ({ms, gap}) or
// timeClick(file) (ms); false where it asks for neither.
export async function printFigures(args, checkMany, timeClick) {
    if (args.many !== undefined) {
        for (const count of args.many.split(",").map(Number)) {
            const { ms, gap } = await checkMany(count);
            console.log(`${count} ${ms.toFixed(0)} ${gap.toFixed(0)}`);
        }
        return true;
    }
    if (args.click !== undefined) {
        console.log(`${fs.statSync(args.click).size} ${(await timeClick(args.click)).toFixed(0)}`);
        return true;
    }
    return false;
}
